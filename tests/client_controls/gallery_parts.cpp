// Gallery rows: buttons, switches, check boxes and radios, sliders, labels,
// lists, pictures, sheets and tabs, each on the skin picture or panel colour
// it lies on in the program.
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QTabBar>

#include <memory>

#include "controls/adv_list_box.h"
#include "controls/buffer_slider.h"
#include "controls/cell_font.h"
#include "controls/check_box.h"
#include "controls/image_button.h"
#include "controls/my_property_sheet.h"
#include "controls/name_edits.h"
#include "controls/new_slider.h"
#include "controls/owner_radio.h"
#include "controls/picture_ex.h"
#include "controls/skin_loader.h"
#include "controls/switch_button.h"
#include "controls/tab_ctrl_advanced.h"
#include "controls/text_static.h"
#include "gallery.h"
#include "skin_env.h"

namespace {

const QColor kPanel(0x1E, 0x21, 0x27);
// Indexed by the state number that Pose takes, so the order here and the numbers there must agree.
const char* const kStates[4] = {"normal", "hover", "pressed", "disabled"};

// A widget that paints a colour or a picture under its children.
class Stage : public QWidget {
public:
    // Pure green in the picture is the windows' transparent colour.
    Stage(QSize size, const QColor& colour, const QImage& picture = {})
        : m_colour(colour), m_picture(picture.convertToFormat(QImage::Format_ARGB32))
    {
        // The mask drops alpha before comparing, and a match becomes fully transparent, so the
        // stage colour shows there: 0xFF00FF00 turns into 0, while 0xFF01FE01 stays. A null
        // picture has height 0 and skips the loop. scanLine detaches shared pixels, so the
        // caller's image is left as it was.
        for (int y = 0; y < m_picture.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(m_picture.scanLine(y));
            for (int x = 0; x < m_picture.width(); ++x)
                if ((line[x] & 0xFFFFFF) == 0x00FF00)
                    line[x] = 0;
        }
        resize(size);
    }
    // Paints the stage with its children as they are at this moment and returns a copy, so a
    // caller can change the controls and take another shot.
    QImage Shot()
    {
        ensurePolished();
        return grab().toImage();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // The colour goes down first because the picture may have holes in it. Qt paints the child
        // controls after this, on top of both.
        p.fillRect(rect(), m_colour);
        if (!m_picture.isNull())
            p.drawImage(QPoint(0, 0), m_picture);
    }

private:
    QColor m_colour;
    QImage m_picture;
};

// Sets a button's flags for one of the four states.
template <class B>
void Pose(B& b, int state)
{
    b.setEnabled(state != 3);
    // Pressed sets hover too, since an image button that is pressed but not hovered chooses its
    // normal frame.
    b.m_bHover = state == 1 || state == 2;
    b.m_bPressed = state == 2;
}

// A page of the gallery's sheets: a white face with a heading and a line.
class SamplePage : public CPropertyPage {
public:
    SamplePage(UINT id, QString heading) : CPropertyPage(id), m_heading(std::move(heading)) {}
    // Builds the page's content when the page is initialised, not in the constructor. The label
    // and the edit have the page as parent and are deleted with it.
    BOOL OnInitDialog() override
    {
        setAutoFillBackground(true);
        // The automatic background is filled with the palette's Window colour, so that is the role
        // to set for a white face.
        QPalette pal = palette();
        pal.setColor(QPalette::Window, Qt::white);
        pal.setColor(QPalette::WindowText, Qt::black);
        setPalette(pal);
        auto* h = new QLabel(m_heading, this);
        QFont f = CellHeightFont(QStringLiteral("Arial"), 15, true);
        h->setFont(f);
        h->setStyleSheet(QStringLiteral("color: #6199CD;"));
        h->setGeometry(14, 12, 360, 22);
        auto* e = new QLineEdit(QStringLiteral("C:\\Recordings"), this);
        e->setGeometry(14, 48, 260, 24);
        return CPropertyPage::OnInitDialog();
    }

private:
    QString m_heading;
};

}  // namespace

void AddGalleryButtons(Gallery& g)
{
    const SkinLayout& skin = DefaultSkin();
    const SkinRect& main = skin.m_windowRects[SKIN_WND_MAIN];
    g.Row(QStringLiteral("Image buttons (title band) and switch buttons, normal / hover / pressed / disabled"));
    for (int state = 0; state < 4; ++state) {
        // Seven buttons stand 30 apart from x = 4, the last one at 184, in a stage 218 wide.
        Stage stage(QSize(7 * 30 + 8, 34), kPanel);
        for (int i = 0; i < 7; ++i) {
            const SkinRect& r = skin.m_buttonRects[i];
            // The stage owns the controls made with new and deletes them when it goes out of scope
            // at the end of each round.
            auto* b = new TZ_UI_ImageButton(&stage, 1000 + i);
            b->SetSkin(main.cy, &skin.m_windowImages[SKIN_WND_MAIN][SKIN_IMG_NORMAL], r.origin, main.cx, r.x, r.y, r.cx,
                       r.cy);
            // SetSkin has just put the button at its place in the main window, so the move has to
            // come after it.
            b->move(4 + 30 * i, 6);
            Pose(*b, state);
            // Mode 1 forces the pressed frame, and -1 leaves the choice to the flags that Pose has
            // set.
            b->m_nMode = state == 2 ? 1 : -1;
        }
        g.Add(std::string("title buttons, ") + kStates[state], stage.Shot());
    }
    const SkinExtImage strips[] = {SKIN_EXT_RECORD, SKIN_EXT_PAUSE, SKIN_EXT_MUTE, SKIN_EXT_MAX, SKIN_EXT_LOGIN};
    for (int row = 0; row < 2; ++row) {
        // Each state gets a group of five switches 36 apart, and the groups start 182 apart. The
        // last switch starts at 4 + 3 * 182 + 4 * 36 = 694 and ends at 726, inside the 732 of the
        // stage.
        Stage stage(QSize(4 * (5 * 36) + 12, 40), kPanel);
        for (int state = 0; state < 4; ++state) {
            for (int i = 0; i < 5; ++i) {
                auto* b = new TZ_UI_SwitchButton(&stage, 1007 + i);
                b->SetStrip(skin.m_extImages[strips[i]]);
                b->m_nPosition = row;
                b->setGeometry(4 + state * 182 + 36 * i, 4, 32, 32);
                Pose(*b, state);
            }
        }
        g.Add(row == 0 ? "switches, first row: normal, hover, pressed, disabled"
                       : "switches, second row: normal, hover, pressed, disabled",
              stage.Shot());
    }

    g.Row(QStringLiteral("Check boxes, radio buttons, sliders and labels"));
    {
        Stage stage(QSize(420, 66), Qt::white);
        // The colours of the white settings pages these controls stand on.
        QPalette pal = stage.palette();
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text})
            pal.setColor(role, Qt::black);
        pal.setColor(QPalette::Base, Qt::white);
        // setColor without a group writes every group, the disabled one included. The grey must
        // therefore come after the black, or it would be overwritten.
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text})
            pal.setColor(QPalette::Disabled, role, QColor(0x80, 0x86, 0x8E));
        stage.setPalette(pal);
        const char* texts[3] = {"Log in automatically", "Full screen at start", "Disabled"};
        for (int i = 0; i < 3; ++i) {
            auto* c = new TZ_UI_CheckBox(QString::fromUtf8(texts[i]), &stage, 1084 + i);
            c->setGeometry(8, 6 + 18 * i, 200, 16);
            c->setChecked(i == 0);
            c->setEnabled(i != 2);
            c->setPalette(pal);
        }
        // The radios are made without a parent and get one in the loop, which also hands them to
        // the stage. Which one looks checked depends on g_nOwnerRadioSelection, so the 1 given to
        // the first does not decide it.
        auto* r1 = new TZ_UI_COwnerRadio(1, QStringLiteral("ID"), 0);
        auto* r2 = new TZ_UI_COwnerRadio(0, QStringLiteral("IP"), 1);
        auto* r3 = new TZ_UI_COwnerRadio(0, QStringLiteral("DDNS"), 2);
        int x = 210;
        for (auto* r : {r1, r2, r3}) {
            r->setParent(&stage);
            r->setPalette(pal);
            r->setGeometry(x, 8, 66, 16);
            x += 68;
        }
        auto* label = new TZ_UI_TextStatic2(&stage, 1300);
        // The label is given only a pointer to its font. A static font is sure to outlive it.
        static QFont labelFont = CellHeightFont(QStringLiteral("Arial"), 14, false);
        label->m_pFont = &labelFont;
        label->m_crText = 0x000000;
        label->setGeometry(220, 30, 190, 16);
        label->SetText(QStringLiteral("Channel name:"));
        auto* edit = new TZ_UI_EditName(&stage, 1301);
        edit->setGeometry(220, 44, 150, 18);
        edit->setText(QStringLiteral("BBC One"));
        edit->show();
        g.Add("check boxes (checked, clear, disabled), radios, a label and an in-place edit", stage.Shot());
    }
    {
        const SkinRect& t = skin.m_volumeRects[0];
        const SkinRect& k = skin.m_volumeRects[1];
        // The stage is the bottom 53 lines of the main window, so the background is cut from
        // main.cy - 53 downwards.
        Stage stage(QSize(main.cx, 53), kPanel, skin.m_windowImages[SKIN_WND_MAIN][SKIN_IMG_BACKGROUND].copy(
                                                    0, main.cy - 53, main.cx, 53));
        auto* v = new TZ_UI_New_Slider(&stage, 1020);
        v->SetSkin(t.cx, &skin.m_windowImages[SKIN_WND_MAIN][SKIN_IMG_NORMAL], t.origin, main.cx, main.cy, t.x, t.y,
                   t.cy, k.x, k.y, k.cx, k.cy);
        v->m_nMin = 0;
        v->m_nMax = 1000;
        v->SetPos(650);
        // The slider was placed in main window coordinates, so it moves up by the part that was
        // cut off. In a window 385 high that is 332, and y = 340 would become 8.
        v->move(v->x(), v->y() - (main.cy - 53));
        auto* bar = new TZ_UI_BufferSlider(&stage, 1271);
        bar->LoadSkinBitmaps();
        // The bar ends at main.cx - 39, which leaves 3 pixels before the buffer label at main.cx -
        // 36.
        bar->setGeometry(4, 3, main.cx - 43, 8);
        // Of 600, the buffered part reaches 420 (70%) and the position 300 (half), so the stretch
        // buffered ahead can be told from the part already played.
        bar->m_nMax = 600;
        bar->SetBufferedPos(420);
        bar->SetPos(300);
        auto* label = new TZ_UI_TextBufferInfo_Static(&stage, 1274);
        static QFont small = [] {
            QFont f(QStringLiteral("Arial"));
            f.setPixelSize(14);
            return f;
        }();
        label->m_pFont = &small;
        label->m_crText = 0xEFB263;
        label->setGeometry(main.cx - 36, 3, 35, 8);
        label->SetText(QStringLiteral("10min"));
        auto* status = new TZ_UI_TextStatic(&stage, 1023);
        static QFont statusFont = [] {
            QFont f(QStringLiteral("Arial"));
            f.setPixelSize(15);
            return f;
        }();
        status->m_pFont = &statusFont;
        status->m_crText = 0xFFFFFF;
        status->setGeometry(86, 16, 200, 28);
        status->SetText(QStringLiteral("CH 12  BBC One"));
        g.Add("control band: time-shift bar, buffer label, status text, volume slider", stage.Shot());
        // The earlier picture is a finished copy, so the same controls can be disabled and shot
        // again.
        bar->Enable(FALSE);
        v->setEnabled(false);
        g.Add("the same, bar disabled", stage.Shot());
    }
}

void AddGalleryLists(Gallery& g)
{
    g.Row(QStringLiteral("Id-keyed lists (Chn_list on the channel page, Play_list beside the window)"));
    // The lists are given a pointer to their host, so both hosts are static and outlive them.
    static TZ_UI_ListHost plain;
    // Reports the play list as visible, which is what makes the second list number its lines.
    struct PlayListShown : TZ_UI_ListHost {
        bool PlayListVisible() override { return true; }
    };
    static PlayListShown numbered;
    const QImage page = LoadSkinImageFile(".\\skins\\Other.png");
    {
        // Were the page picture null, its copy would be null too and the stage would show the
        // plain panel colour.
        Stage stage(QSize(155, 150), kPanel, page.copy(0, 0, 155, 150));
        auto* list = new Chn_list<Data_Info>(&stage, 32932);
        list->SetHost(&plain);
        list->setGeometry(10, 14, 135, 130);
        const wchar_t* names[] = {L"1  BBC One", L"2  BBC Two", L"3  ITV", L"4  Channel 4",
                                  L"5  A channel with a very long name indeed", L"6  More 4"};
        for (int i = 0; i < 6; ++i)
            list->AddItemWithId(names[i], i + 1);
        // Two different marks are set: this one goes by id, and ids start at 1, so 3 is ITV.
        // SetCurSel goes by index from 0, so 1 is BBC Two.
        list->SelectItemById(3);
        list->SetCurSel(1);
        g.Add("selected (white), marked (blue), normal, a long name cut", stage.Shot());
    }
    {
        const QImage pl = LoadSkinImageFile(".\\skins\\playlistbkg.png");
        Stage stage(QSize(158, 150), kPanel, pl.copy(0, 0, 158, 150));
        auto* list = new Play_list<File_Info>(&stage, 1272);
        list->SetHost(&numbered);
        list->setGeometry(8, 40, 142, 100);
        list->AddPlayListFile(L"20240101_2000.mp4", L"/r/1.mp4");
        list->AddPlayListFile(L"20240102_2130.mp4", L"/r/2.mp4");
        list->AddPlayListFile(L"20240103_0700.mp4", L"/r/3.mp4");
        // No ids were passed with the files, so this 2 is an id that the list gave out itself.
        list->SelectItemById(2);
        g.Add("play list, numbered while shown", stage.Shot());
    }
}

void AddGalleryPictures(Gallery& g)
{
    g.Row(QStringLiteral("Pictures: the connecting animation (CPictureEx) and the snapshot preview"));
    {
        CPictureEx pic(nullptr, 1359);
        pic.LoadConnectingAnimation();
        for (int f : {0, 3, 6, 9}) {
            // A shorter animation stops the loop early, and one without frames adds no picture at
            // all.
            if (f >= pic.FrameCount())
                break;
            const PictureFrame& frame = pic.Frames()[size_t(f)];
            // Each frame is taken from the decoded list and drawn on a stage of its own size, so
            // the animation need not run and the result does not depend on timing.
            Stage stage(QSize(frame.width, frame.height), Qt::black, frame.picture);
            g.Add("frame " + std::to_string(f), stage.Shot());
        }
    }
    {
        Stage stage(QSize(180, 135), Qt::white);
        auto* b = new TZ_UI_CPictureBrowser(&stage, 1110);
        b->setGeometry(0, 0, 180, 135);
        b->LoadPicture(L".\\skins\\DlgBack.png");
        g.Add("preview, fitted", stage.Shot());
        // The second shot uses the same control after its picture is gone, so it shows the empty
        // look.
        b->ReleasePicture();
        g.Add("preview, empty", stage.Shot());
    }
}

void AddGallerySheets(Gallery& g)
{
    g.Row(QStringLiteral("Property sheets: the skinned sheet (CMyPropertySheet) and a wizard"));
    {
        CMyPropertySheet sheet(QStringLiteral("Settings"), nullptr, 1);
        // The pages are locals declared after the sheet, so they are destroyed before it. A
        // QWidget leaves its parent as it is destroyed, so the sheet does not delete them again.
        SamplePage general(3001, QStringLiteral("Folders")), channels(3000, QStringLiteral("Channels")),
            video(3002, QStringLiteral("Picture"));
        for (CPropertyPage* p : {&general, &channels, &video})
            sheet.AddPage(p);
        // Titles go in the same order as the pages above: General belongs to the first page added,
        // Channels to the second.
        for (const wchar_t* t : {L"General", L"Channels", L"Video"})
            sheet.AddPageTitle(t);
        sheet.Create();
        // The sheet starts on page index 1, which is this page. Marking it as changed after Create
        // turns Apply on for the picture.
        channels.SetModified();
        g.Add("settings sheet, second page, Apply on", sheet.grab().toImage());
    }
    {
        CPropertySheet wizard(QStringLiteral("Dozari"), nullptr, 0);
        wizard.SetWizardMode();
        SamplePage start(145, QStringLiteral("Welcome")), login(103, QStringLiteral("Find your box"));
        wizard.AddPage(&start);
        wizard.AddPage(&login);
        wizard.Create();
        // The wizard stands on its first page, where nothing lies behind it, so Back is lit only
        // because the flags are given by hand.
        wizard.SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT | PSWIZB_DISABLEDFINISH);
        g.Add("wizard: Back, Next, disabled Finish", wizard.grab().toImage());
    }
}

void AddGalleryTabs(Gallery& g)
{
    g.Row(QStringLiteral("Tab control (CTabCtrlAdvanced) with the right panel's tabs"));
    // The tabs are given pointers to these entries, so the array stands outside the loop and
    // outlives each tab control.
    CTabItemInfo info[3];
    for (int i = 0; i < 3; ++i) {
        // The picture of a current tab has the number doubled in its name: tab 2 uses 2.png, and
        // 22.png when selected.
        const std::string n = std::to_string(i + 1);
        info[i].m_crColor = 0x191919;
        info[i].m_hImage = LoadSkinImageFile(".\\skins\\" + n + ".png");
        info[i].m_hSelectedImage = LoadSkinImageFile(".\\skins\\" + n + n + ".png");
    }
    for (int current = 0; current < 3; ++current) {
        CTabCtrlAdvanced tabs(nullptr, 1263);
        // Three tabs of 51 take 153 pixels, which fits the control's width of 155.
        tabs.SetItemSize(QSize(51, 35));
        for (int i = 0; i < 3; ++i)
            tabs.InsertItem(i, QString(), &info[i]);
        tabs.setCurrentIndex(current);
        tabs.resize(155, 36);
        g.Add("tab " + std::to_string(current + 1) + " current", tabs.grab().toImage());
    }
}
