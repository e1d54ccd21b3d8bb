// Picture controls. CPictureEx shows a picture and animates a GIF of several
// images on a thread of its own (the connecting animation of the main
// window); TZ_UI_CPictureBrowser shows one picture file fitted to the
// control (the snapshot browser's preview).
//
// CPictureEx threads: the animation thread draws each frame into the canvas
// under m_canvasLock and asks the UI thread to repaint; the UI thread only
// copies the canvas under the same lock. Stopping sets the exit request and
// signals the stop event, so a frame's wait ends at once, and joins the
// thread before anything it uses is freed.
#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/wintypes.h"

// One animation frame.
struct PictureFrame {
    QImage picture;
    int width = 0, height = 0, left = 0, top = 0;
    int delay = -1;  // hundredths of a second; -1 none
    int disposal = 0;
};

class CPictureEx : public QWidget {
    Q_OBJECT
public:
    explicit CPictureEx(QWidget* parent = nullptr, int id = 0);
    ~CPictureEx() override;

    // ".\Skins\Connecting_2.gif"; 0 when it cannot be read or loaded.
    BOOL LoadConnectingAnimation();
    // A GIF (split into frames when it has several images) or any other
    // picture the decoders read. On failure the previous picture stays.
    BOOL LoadFromMemory(const std::uint8_t* data, std::size_t size);
    // Starts the animation of a GIF of several frames (0), or draws the single
    // picture (1); 0 too before anything was loaded or while it runs.
    BOOL StartDraw();
    void StopAnimation();
    // Stops and forgets everything.
    void Clear();

    bool IsGif() const { return m_bIsGif != 0; }
    bool IsPlaying() const { return m_bPlaying.load(); }
    bool HasThread() const { return m_thread.joinable(); }
    int FrameCount() const { return int(m_frames.size()); }
    const std::vector<PictureFrame>& Frames() const { return m_frames; }
    QSize PictureSize() const { return QSize(m_nWidth, m_nHeight); }
    QColor BackgroundColour() const { return m_clrBackground; }
    QImage CanvasCopy() const;

    // How the animation thread waits out a frame (frame index, wait in ms);
    // true ends the animation. The default waits on the stop event; a test
    // puts a recorder here to read the frame sequence without wall time.
    using FrameWait = std::function<bool(int frame, int ms)>;
    void SetFrameWait(FrameWait wait) { m_frameWait = std::move(wait); }
    // Waits up to ms for the stop event; true when it was signalled.
    bool WaitStopEvent(int ms);

    QRect m_rcPaint;  // part of the canvas shown; empty: all of it

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    void AnimationThread();
    // Canvas work; the caller holds m_canvasLock.
    void RenderFrame(const PictureFrame& f);
    void DisposeFrame(const PictureFrame& f);
    void CreateCanvas();
    void PostRepaint();

    int m_nWidth = 0, m_nHeight = 0;
    QColor m_clrBackground = Qt::white;
    int m_nCurrFrame = 0;
    int m_bIsGif = 0;
    std::atomic<bool> m_bPlaying{false};
    std::atomic<bool> m_bExitRequest{false};
    bool m_bCanvasReady = false;
    QImage m_picture;  // the single picture
    std::vector<PictureFrame> m_frames;

    mutable std::mutex m_canvasLock;
    QImage m_canvas;
    QImage m_savedArea;  // under a frame whose disposal is 3
    QPoint m_savedAt;

    std::mutex m_eventLock;
    std::condition_variable m_eventCv;
    bool m_bStopEvent = false;
    std::thread m_thread;
    FrameWait m_frameWait;
};

class TZ_UI_CPictureBrowser : public QWidget {
    Q_OBJECT
public:
    explicit TZ_UI_CPictureBrowser(QWidget* parent = nullptr, int id = 0);

    // 1 when the file was read and decoded; otherwise 0 and the previous
    // picture and path stay.
    BOOL LoadPicture(const std::wstring& path);
    std::wstring GetPicturePath() const { return m_strPath; }
    // Forgets the picture: the control draws its empty state.
    void ReleasePicture();
    bool HasPicture() const { return !m_picture.isNull(); }

    // Where a picture of size pic is drawn in a client area of size client:
    // its own size centred when it fits, else scaled down whole and centred.
    static QRect FitRect(QSize pic, QSize client);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QImage m_picture;
    std::wstring m_strPath;
};
