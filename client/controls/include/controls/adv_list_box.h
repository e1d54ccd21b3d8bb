// Owner-drawn list boxes whose items are known by a stable id: the channel
// and favourite lists (Chn_list<Data_Info>) and the play list
// (Play_list<File_Info>). Each keeps an ordered map from id to its record,
// stores the id as its row's item data, draws the rows itself on a
// transparent background and marks one item as the current one. What they
// do in the windows that own them goes through a TZ_UI_ListHost.
#pragma once

#include <QFont>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QPointer>
#include <QScrollBar>
#include <QToolTip>

#include <map>
#include <string>

#include "platform/base/wintypes.h"

struct Data_Info {
    int id = 0;
    int marked = 0;  // 1 = the list's current item
    std::wstring name;
};

struct File_Info {
    int id = 0;
    int marked = 0;
    std::wstring name;  // the text shown
    std::wstring path;  // the file's full path; empty for text-only items
};

// The main window's message that plays the chosen box recording.
constexpr UINT TZ_UI_MSG_PLAY_BOX_FILES = 11096;  // 0x2B58

// What the lists reach outside themselves. The owner installs one; the
// default does nothing but drag the list's window.
class TZ_UI_ListHost {
public:
    virtual ~TZ_UI_ListHost() = default;
    // The main window's play list shows the box's recordings.
    virtual bool BoxFileMode() { return false; }
    // The play-list window is visible.
    virtual bool PlayListVisible() { return false; }
    // A press below the last item: the window holding the list is dragged.
    virtual void DragOwner(QWidget* list);
    // Channel lists.
    virtual void TuneChannel(int id) { (void)id; }
    virtual void ChannelUp() {}
    virtual void ChannelDown() {}
    // Play list.
    virtual void DeletePlayListFile() {}
    // The box's piece of a row (rows list them in the host's order).
    virtual void SelectBoxFile(int row) { (void)row; }
    virtual void PlayBoxFiles() {}
    virtual void SetCurrentBoxFile(int id) { (void)id; }
    virtual bool PlayLocalFile(const std::wstring& path) { (void)path; return false; }
    // The network link is idle (no box linked).
    virtual bool NetIdle() { return true; }
    virtual void SetUIState(int state) { (void)state; }
    virtual void UpdateControls(int flags) { (void)flags; }
};

// The list-box part that is the same for every record type.
class CAdvListBoxBase : public QListWidget {
    Q_OBJECT
public:
    explicit CAdvListBoxBase(QWidget* parent = nullptr, int id = 0);

    TZ_UI_ListHost& Host() const;
    void SetHost(TZ_UI_ListHost* host) { m_pHost = host; }
    QWidget* m_pRedrawWnd = nullptr;  // repainted when the list changes
    QFont m_font;                     // "Arial" 8 points, set with the first item

    // The platform list box's own operations, by row.
    int GetCount() const { return count(); }
    int GetItemData(int row) const;  // -1 when there is no such row
    int GetCurSel() const;           // the system selection, -1 none
    void SetCurSel(int row);         // -1 clears the selection (the caret stays)
    int GetTopIndex() const;
    int GetItemHeight() const { return m_nItemHeight; }
    void SetItemHeight(int h);
    // Rows the client area shows whole (at least 1).
    int VisibleCount() const;
    // Appends a row with the text and item data; its row.
    int AppendRow(const std::wstring& text, int itemData);

protected:
    friend class AdvListDelegate;
    virtual void DrawItem(QPainter& p, const QRect& rect, int row, bool selected) = 0;
    virtual void OnLButtonDblClk(QMouseEvent* e) { QListWidget::mouseDoubleClickEvent(e); }
    virtual void OnKeyDown(QKeyEvent* e) { QListWidget::keyPressEvent(e); }
    // Draws one row's text as the lists draw it: colour by state, cut with
    // "..." when it does not fit.
    void DrawRowText(QPainter& p, const QRect& rect, const std::wstring& text, bool selected, bool marked);
    // The text is drawn cut in a row of that width.
    bool RowTextCut(const std::wstring& text, int width) const;
    void SetListFont();
    void Changed();
    // Lays out rows added since the last paint, so the scroll range is right.
    void EnsureLayout() { executeDelayedItemsLayout(); }

    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override { OnLButtonDblClk(e); }
    void keyPressEvent(QKeyEvent* e) override { OnKeyDown(e); }

private:
    TZ_UI_ListHost* m_pHost = nullptr;
    int m_nItemHeight = 20;
};

// The text the lists keep of a name too wide for width: the first
// (length - (text width - width) / c - 3) characters and "...", where c is
// the width of one full-width character (at least 1); never fewer than none.
QString ElideListText(const QString& text, const QFontMetrics& fm, int width);

template <class T>
class CAdvListBox : public CAdvListBoxBase {
public:
    using CAdvListBoxBase::CAdvListBoxBase;
    ~CAdvListBox() override { m_mapItems.clear(); }

    // Set at program start for each record type, cleared by the first
    // successful SelectItemById of any list of that type.
    static int& FirstSelectionFlag()
    {
        static int flag = 1;
        return flag;
    }

    int AddString(const std::wstring& text) { return Add(text, {}); }
    int AddItem(const std::wstring& text)
    {
        SetListFont();
        AddString(text);
        SetItemHeight(20);
        return 1;
    }
    // 0 when a record already has this path (compared exactly).
    int AddPlayListFile(const std::wstring& name, const std::wstring& path)
    {
        SetListFont();
        if constexpr (requires(T t) { t.path; }) {
            for (const auto& [id, rec] : m_mapItems)
                if (rec.path == path)
                    return 0;
        }
        const int id = Add(name, path);
        SetItemHeight(20);
        return id;
    }
    // An id that is there already gets the new name in its row's record;
    // no second row shares it.
    int AddItemWithId(const std::wstring& text, int id)
    {
        SetListFont();
        SetItemHeight(20);
        if (auto it = m_mapItems.find(id); it != m_mapItems.end()) {
            it->second.name = text;
            for (int row = 0; row < count(); ++row)
                if (GetItemData(row) == id)
                    item(row)->setText(QString::fromStdWString(text));
            Changed();
            return id;
        }
        T rec{};
        rec.id = id;
        rec.name = text;
        m_mapItems[id] = rec;
        AppendRow(text, id);
        Changed();
        return id;
    }
    int DeleteItemById(int id)
    {
        for (int row = 0; row < count(); ++row) {
            if (GetItemData(row) != id)
                continue;
            delete takeItem(row);
            m_mapItems.erase(id);
            Changed();
            return 1;
        }
        return 0;
    }
    void ResetContent()
    {
        m_mapItems.clear();
        clear();
        Changed();
    }
    int SetItemName(int id, const std::wstring& name)
    {
        auto it = m_mapItems.find(id);
        if (it == m_mapItems.end())
            return 0;
        it->second.name = name;
        return 1;
    }
    int GetItemName(int id, std::wstring& out) const
    {
        auto it = m_mapItems.find(id);
        if (it == m_mapItems.end())
            return 0;
        out = it->second.name;
        return 1;
    }
    void GetItemPath(int id, std::wstring& out) const
    {
        if (id == -1)
            return;
        out.clear();
        if constexpr (requires(T t) { t.path; }) {
            if (auto it = m_mapItems.find(id); it != m_mapItems.end())
                out = it->second.path;
        }
    }
    // flag 0: the selected row; 1: the selected row's record id (-1 none).
    int GetCurSelId(int flag) const
    {
        const int row = GetCurSel();
        if (flag == 0)
            return row;
        if (row < 0)
            return -1;
        auto it = m_mapItems.find(GetItemData(row));
        return it == m_mapItems.end() ? -1 : it->second.id;
    }
    // Moves the mark to id and pages the list once towards it; 1, or 0 when
    // the walk found no stopping point.
    int SelectItemById(int id)
    {
        int n = 0;
        bool stopped = false;
        for (auto& [key, rec] : m_mapItems) {
            if (rec.marked == 1) {
                rec.marked = 0;
                ++n;
            }
            if (rec.id == id) {
                rec.marked = 1;
                ++n;
            }
            if (n == 2 || (n == 1 && FirstSelectionFlag())) {
                stopped = true;
                break;
            }
        }
        if (!stopped) {
            m_nSelId = -1;
            viewport()->update();
            return 0;
        }
        EnsureLayout();
        const int top = GetTopIndex();
        const int last = top + VisibleCount() - 1;
        if (GetItemData(last) < id) {
            verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
            Changed();
        }
        if (id < GetItemData(top)) {
            verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
            Changed();
        }
        SetCurSel(-1);
        viewport()->update();
        m_nSelId = id;
        FirstSelectionFlag() = 0;
        return 1;
    }

    std::map<int, T> m_mapItems;
    int m_nSelId = -1;

protected:
    const T* RecordAtRow(int row) const
    {
        auto it = m_mapItems.find(GetItemData(row));
        return it == m_mapItems.end() ? nullptr : &it->second;
    }

    // What a row shows before it is cut to the row's width.
    std::wstring RowText(int row, const T& rec) const
    {
        if (!Host().BoxFileMode() && Host().PlayListVisible())
            return std::to_wstring(row + 1) + L". " + rec.name;
        return rec.name;
    }

    void DrawItem(QPainter& p, const QRect& rect, int row, bool selected) override
    {
        const T* rec = RecordAtRow(row);
        if (!rec)
            return;
        DrawRowText(p, rect, RowText(row, *rec), selected, rec->marked == 1);
    }

    // Up and down move one row and mark that row's item, so a gap in the ids
    // never loses the mark; then the row becomes the selection.
    void OnKeyDown(QKeyEvent* e) override
    {
        if (e->key() != Qt::Key_Up && e->key() != Qt::Key_Down) {
            QListWidget::keyPressEvent(e);
            return;
        }
        const int from = currentRow();
        const int to = e->key() == Qt::Key_Down ? from + 1 : (from < 0 ? -1 : from - 1);
        if (to < 0 || to >= count())
            return;
        SelectItemById(GetItemData(to));
        setCurrentRow(to);
        SetCurSel(to);
    }

private:
    int Add(const std::wstring& text, const std::wstring& path)
    {
        const int id = m_mapItems.empty() ? 1 : m_mapItems.rbegin()->first + 1;
        T rec{};
        rec.id = id;
        rec.name = text;
        if constexpr (requires(T t) { t.path; })
            rec.path = path;
        else
            (void)path;
        m_mapItems[id] = rec;
        AppendRow(text, id);
        Changed();
        return id;
    }
};

// Channel and favourite lists: a double click tunes, the arrows step the
// channel.
template <class T>
class Chn_list : public CAdvListBox<T> {
public:
    using CAdvListBox<T>::CAdvListBox;

protected:
    void OnLButtonDblClk(QMouseEvent* e) override
    {
        const int id = this->GetCurSelId(1);
        if (id != -1) {
            this->Host().TuneChannel(id);
            this->SetCurSel(-1);
        }
        QListWidget::mouseDoubleClickEvent(e);
    }
    void OnKeyDown(QKeyEvent* e) override
    {
        if (e->key() == Qt::Key_Up)
            this->Host().ChannelUp();
        else if (e->key() == Qt::Key_Down)
            this->Host().ChannelDown();
        else
            QListWidget::keyPressEvent(e);
    }
};

// The play list: a double click or Enter plays, Delete removes; a row cut
// short shows its whole name in a tool tip.
template <class T>
class Play_list : public CAdvListBox<T> {
public:
    using CAdvListBox<T>::CAdvListBox;

    // What a double click does in the list's current mode.
    void PlaySelected()
    {
        TZ_UI_ListHost& host = this->Host();
        if (host.BoxFileMode()) {
            // By its row: two pieces may show the same text (names the
            // code page cannot read), never the same row.
            const int row = this->GetCurSel();
            if (row < 0)
                return;
            host.SelectBoxFile(row);
            host.PlayBoxFiles();
            host.SetCurrentBoxFile(this->GetCurSelId(1));
            return;
        }
        PlayLocal();
    }

protected:
    bool viewportEvent(QEvent* e) override
    {
        if (e->type() != QEvent::ToolTip)
            return CAdvListBox<T>::viewportEvent(e);
        const auto* help = static_cast<QHelpEvent*>(e);
        const QModelIndex index = this->indexAt(help->pos());
        const T* rec = index.isValid() ? this->RecordAtRow(index.row()) : nullptr;
        const QRect row = this->visualRect(index);
        if (rec && this->RowTextCut(this->RowText(index.row(), *rec), row.width()))
            QToolTip::showText(help->globalPos(), QString::fromStdWString(rec->name), this->viewport(), row);
        else
            QToolTip::hideText();
        return true;
    }
    void OnLButtonDblClk(QMouseEvent* e) override
    {
        PlaySelected();
        QListWidget::mouseDoubleClickEvent(e);
    }
    void OnKeyDown(QKeyEvent* e) override
    {
        if (e->key() == Qt::Key_Delete)
            this->Host().DeletePlayListFile();
        else if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
            PlayLocal();
        QListWidget::keyPressEvent(e);
    }

private:
    void PlayLocal()
    {
        TZ_UI_ListHost& host = this->Host();
        const int id = this->GetCurSelId(1);
        if (id == -1)
            return;
        std::wstring path;
        this->GetItemPath(id, path);
        if (!host.PlayLocalFile(path))
            return;
        host.SetUIState(host.NetIdle() ? 11 : 17);  // UI_STATE_FILE_PLAY, UI_STATE_FILE_PLAY_L
        host.UpdateControls(0x1111);
        this->SelectItemById(id);
    }
};
