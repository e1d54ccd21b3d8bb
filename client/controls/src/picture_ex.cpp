/*
 * Shows pictures in two widgets: one plays animated GIFs on a worker thread, the other fits a
 * still picture into its client area. The first decodes its data into either one picture or a list
 * of frames, then composes them on an off-screen canvas that painting copies from. The worker and
 * the UI thread share that canvas under m_canvasLock, while the stop event has a lock and
 * condition variable of its own. A load has to succeed before StartDraw does anything, and the
 * thread is joined before frames or canvas are replaced.
 */
#include "controls/picture_ex.h"

#include <QPainter>

#include <chrono>

#include "controls/gif_frames.h"
#include "platform/base/paths.h"
#include "platform/ui/commands.h"
#include "platform/ui/host_files.h"

namespace {

// Files read whole are refused above this size.
constexpr qint64 kMaxPictureFile = 64 * 1024 * 1024;
// Decoded frames of one animation hold at most this many pixels together.
constexpr qint64 kMaxFramePixels = 32 * 1024 * 1024;

bool ReadWhole(const std::filesystem::path& path, QByteArray* out)
{
    return ReadHostFile(path, out, kMaxPictureFile);
}

QImage Decode(const std::uint8_t* data, std::size_t size, const char* format = nullptr)
{
    // Tested before the size is narrowed to the int that Qt takes.
    if (size > std::size_t(kMaxPictureFile))
        return {};
    return QImage::fromData(data, int(size), format);
}

bool SizeAccepted(QSize s)
{
    return s.width() > 0 && s.height() > 0 && s.width() <= kGifMaxSide && s.height() <= kGifMaxSide;
}

}  // namespace

// ---- CPictureEx ---------------------------------------------------------------------------

CPictureEx::CPictureEx(QWidget* parent, int id) : QWidget(parent)
{
    SetControlId(this, id);
}

CPictureEx::~CPictureEx()
{
    // The thread works on this object's members, so it has to be joined before they go. Destroying
    // a std::thread that is still joinable would also end the program.
    Clear();
}

BOOL CPictureEx::LoadConnectingAnimation()
{
    QByteArray bytes;
    if (!ReadWhole(ResolvePath(".\\Skins\\Connecting_2.gif"), &bytes))
        return FALSE;
    return LoadFromMemory(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()));
}

BOOL CPictureEx::LoadFromMemory(const std::uint8_t* data, std::size_t size)
{
    if (!data || size == 0)
        return FALSE;
    const std::span<const std::uint8_t> bytes(data, size);
    // Everything is decoded aside first: a picture that fails leaves the
    // shown one as it was.
    const bool gif = IsGifSignature(bytes);
    QImage single;
    std::vector<PictureFrame> frames;
    QSize screen;
    if (gif) {
        const auto layout = ParseGif(bytes);
        if (!layout)
            return FALSE;
        screen = QSize(layout->width, layout->height);
        if (layout->imageCount == 1) {
            single = Decode(data, size, "GIF");
        } else {
            qint64 budget = kMaxFramePixels;
            const QRect canvas(QPoint(0, 0), screen);
            for (const GifFrameBlock& fb : layout->frames) {
                const QRect at(fb.left, fb.top, fb.width, fb.height);
                // Widened before the multiplication, so large frame sides cannot overflow an int.
                const qint64 pixels = qint64(fb.width) * fb.height;
                // Each kept frame lowers the budget. Frames of 1000 by 1000 take 1,000,000 of the
                // 33,554,432 pixels, so 33 of them fit and the next is skipped, though a smaller
                // one after it may still be kept.
                if (at.isEmpty() || !canvas.intersects(at) || pixels > budget)
                    continue;  // a frame that cannot be shown is left out
                const std::vector<std::uint8_t> one = StandAloneGif(bytes, *layout, fb);
                QImage img = Decode(one.data(), one.size(), "GIF");
                // The decoder may return the frame placed on the full screen or just its own area.
                // The first is cut down to the frame's rectangle, and any other size is dropped,
                // which includes the 0 by 0 of a failed decode.
                if (img.size() == screen)
                    img = img.copy(at);
                else if (img.size() != at.size())
                    continue;
                budget -= pixels;
                frames.push_back({img, fb.width, fb.height, fb.left, fb.top, fb.delay, fb.disposal});
            }
            if (frames.empty())
                return FALSE;
        }
    } else {
        single = Decode(data, size);
        screen = single.size();
    }
    if (frames.empty() && single.isNull())
        return FALSE;
    if (!SizeAccepted(screen))
        return FALSE;

    // Clear joins the thread and then zeroes the size, frames and flags, so the new state may be
    // assigned only after it, and the canvas made only once the new size is set.
    Clear();
    m_bIsGif = gif ? 1 : 0;
    m_picture = single;
    m_frames = std::move(frames);
    m_nWidth = screen.width();
    m_nHeight = screen.height();
    CreateCanvas();
    return TRUE;
}

void CPictureEx::CreateCanvas()
{
    resize(m_nWidth, m_nHeight);
    // Stored here so that the worker fills with this copy and does not ask the widget for its
    // palette from another thread.
    m_clrBackground = palette().color(QPalette::Button);
    std::lock_guard<std::mutex> lock(m_canvasLock);
    m_canvas = QImage(m_nWidth, m_nHeight, QImage::Format_ARGB32_Premultiplied);
    m_canvas.fill(palette().color(QPalette::Window));
    m_bCanvasReady = true;
}

BOOL CPictureEx::StartDraw()
{
    // The thread stays joinable until StopAnimation joins it, so a second call cannot start
    // another one over the same frames.
    if (!m_bCanvasReady || m_thread.joinable())
        return FALSE;
    // FALSE does not mean failure here: an animation that has been started returns it too, and
    // TRUE is kept for a picture drawn at once.
    if (m_frames.size() > 1) {
        m_bExitRequest = false;
        {
            std::lock_guard<std::mutex> lock(m_eventLock);
            m_bStopEvent = false;
        }
        m_thread = std::thread(&CPictureEx::AnimationThread, this);
        return FALSE;
    }
    {
        std::lock_guard<std::mutex> lock(m_canvasLock);
        QPainter p(&m_canvas);
        // When only one frame of a longer GIF survived loading, m_picture is null and that frame
        // is drawn unscaled at its own offset.
        if (!m_picture.isNull())
            p.drawImage(QRect(0, 0, m_nWidth, m_nHeight), m_picture);
        else if (!m_frames.empty())
            p.drawImage(QPoint(m_frames[0].left, m_frames[0].top), m_frames[0].picture);
    }
    update();
    return TRUE;
}

void CPictureEx::StopAnimation()
{
    m_bPlaying = false;
    m_bExitRequest = true;
    {
        // The flag changes under the lock the waiting thread holds while testing it, so the
        // wake-up cannot fall between its test and its sleep.
        std::lock_guard<std::mutex> lock(m_eventLock);
        m_bStopEvent = true;
    }
    m_eventCv.notify_all();
    // Every wait of the thread ends on the event, so it is joined, never
    // left running over freed frames.
    if (m_thread.joinable())
        m_thread.join();
    {
        // Reset only after the join; done earlier, the thread could miss the request and wait out
        // its delay.
        std::lock_guard<std::mutex> lock(m_eventLock);
        m_bStopEvent = false;
    }
    m_bPlaying = false;
    m_bExitRequest = false;
}

void CPictureEx::Clear()
{
    // Runs before m_canvasLock is taken. The thread takes that lock for every frame, so joining it
    // while holding the lock could wait for ever.
    StopAnimation();
    std::lock_guard<std::mutex> lock(m_canvasLock);
    m_picture = QImage();
    m_frames.clear();
    m_canvas = QImage();
    m_savedArea = QImage();
    m_bCanvasReady = false;
    m_nWidth = m_nHeight = 0;
    m_nCurrFrame = 0;
    m_bIsGif = 0;
    m_clrBackground = Qt::white;
    m_rcPaint = QRect();
}

bool CPictureEx::WaitStopEvent(int ms)
{
    std::unique_lock<std::mutex> lock(m_eventLock);
    // True means a stop was requested, false that the time ran out. The predicate ignores spurious
    // wake-ups and returns at once if the event is already set.
    return m_eventCv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_bStopEvent; });
}

QImage CPictureEx::CanvasCopy() const
{
    std::lock_guard<std::mutex> lock(m_canvasLock);
    // A deep copy made under the lock, so the caller can read it while the thread goes on drawing.
    return m_canvas.copy();
}

void CPictureEx::RenderFrame(const PictureFrame& f)
{
    const QRect at(f.left, f.top, f.width, f.height);
    // Disposal 3 restores what was there before, so the area has to be saved before the frame
    // covers it. The caller holds m_canvasLock.
    if (f.disposal == 3) {
        m_savedArea = m_canvas.copy(at);
        m_savedAt = at.topLeft();
    }
    QPainter p(&m_canvas);
    p.drawImage(at.topLeft(), f.picture);
}

void CPictureEx::DisposeFrame(const PictureFrame& f)
{
    // Disposal 2 fills the frame's rectangle with the background colour and 3 puts the saved
    // pixels back; other values leave the frame for the next one to draw over.
    if (f.disposal == 2) {
        QPainter p(&m_canvas);
        // Source mode replaces the pixels, alpha included, where the default mode would blend with
        // the old ones.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(QRect(f.left, f.top, f.width, f.height), m_clrBackground);
    } else if (f.disposal == 3 && !m_savedArea.isNull()) {
        QPainter p(&m_canvas);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(m_savedAt, m_savedArea);
        m_savedArea = QImage();
    }
}

void CPictureEx::PostRepaint()
{
    // By the slot's name: the animation thread hands the UI thread no
    // object of its own to read.
    QMetaObject::invokeMethod(this, "update", Qt::QueuedConnection);
}

void CPictureEx::AnimationThread()
{
    m_bPlaying = true;
    if (m_nCurrFrame < 0 || m_nCurrFrame >= int(m_frames.size()))
        m_nCurrFrame = 0;
    {
        std::lock_guard<std::mutex> lock(m_canvasLock);
        // A stop leaves the loop before its frame is disposed of. That frame is undone here and
        // drawn again by the first pass of the loop.
        DisposeFrame(m_frames[size_t(m_nCurrFrame)]);
    }
    while (!m_bExitRequest) {
        const PictureFrame& f = m_frames[size_t(m_nCurrFrame)];
        {
            std::lock_guard<std::mutex> lock(m_canvasLock);
            RenderFrame(f);
        }
        PostRepaint();
        if (m_bExitRequest)
            break;
        // GIF delays count hundredths of a second: 7 waits 70 ms, while anything below 5 waits 100
        // ms.
        const int ms = f.delay >= 5 ? f.delay * 10 : 100;
        // No lock is held during the wait, so painting and CanvasCopy can go on between frames.
        const bool stop = m_frameWait ? m_frameWait(m_nCurrFrame, ms) : WaitStopEvent(ms);
        if (stop || m_bExitRequest)
            break;
        std::lock_guard<std::mutex> lock(m_canvasLock);
        DisposeFrame(f);
        // After the last frame the whole canvas is wiped, so the next round does not start on
        // leftovers of this one.
        if (++m_nCurrFrame >= int(m_frames.size())) {
            m_nCurrFrame = 0;
            QPainter p(&m_canvas);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.fillRect(m_canvas.rect(), m_clrBackground);
        }
    }
    m_bPlaying = false;
}

void CPictureEx::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    std::lock_guard<std::mutex> lock(m_canvasLock);
    if (!m_bCanvasReady || m_canvas.isNull())
        return;
    const QRect src = m_rcPaint.isEmpty() ? m_canvas.rect() : m_rcPaint;
    p.drawImage(QPoint(0, 0), m_canvas, src);
}

// ---- TZ_UI_CPictureBrowser ---------------------------------------------------------------

TZ_UI_CPictureBrowser::TZ_UI_CPictureBrowser(QWidget* parent, int id) : QWidget(parent)
{
    SetControlId(this, id);
}

BOOL TZ_UI_CPictureBrowser::LoadPicture(const std::wstring& path)
{
    QByteArray bytes;
    if (path.empty() || !ReadWhole(ResolvePath(path), &bytes) || bytes.isEmpty())
        return FALSE;
    QImage img = Decode(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()));
    if (img.isNull() || img.width() <= 0 || img.height() <= 0)
        return FALSE;
    // Replaced only once the new file has decoded, so a failed load keeps the picture and path
    // already shown.
    m_picture = std::move(img);
    m_strPath = path;
    update();
    return TRUE;
}

void TZ_UI_CPictureBrowser::ReleasePicture()
{
    m_picture = QImage();
    update();
}

QRect TZ_UI_CPictureBrowser::FitRect(QSize pic, QSize client)
{
    const int pw = pic.width(), ph = pic.height(), cw = client.width(), ch = client.height();
    if (pw <= 0 || ph <= 0)
        return {};
    if (cw >= pw && ch >= ph)
        return QRect((cw - pw) / 2, (ch - ph) / 2, pw, ph);
    // Scaled to fit: the whole picture shows, its shape kept, by whichever
    // side meets the control first.
    if (qint64(cw) * ph <= qint64(ch) * pw) {
        // An 800 by 400 picture in a 400 by 300 control: 160000 <= 240000, so the full width is
        // used, h is 400 * 400 / 800 = 200 and the top is 50.
        const int h = int(qint64(cw) * ph / pw);
        return QRect(0, (ch - h) / 2, cw, h);
    }
    // The height meets first. A 400 by 800 picture in a 300 by 400 control gets w = 400 * 400 /
    // 800 = 200 and a left edge of 50.
    const int w = int(qint64(ch) * pw / ph);
    return QRect((cw - w) / 2, 0, w, ch);
}

void TZ_UI_CPictureBrowser::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (m_picture.isNull()) {
        // The empty state: a focus rectangle round the client area.
        QPen pen(palette().color(QPalette::WindowText), 1, Qt::DotLine);
        p.setPen(pen);
        // A one-pixel outline reaches one pixel past the rectangle's width and height, so both are
        // reduced to keep it inside.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        return;
    }
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.drawImage(FitRect(m_picture.size(), size()), m_picture);
}
