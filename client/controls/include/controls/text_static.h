// Labels that draw only their letters, so the skin picture under them shows.
#pragma once

#include <QFont>
#include <QString>
#include <QWidget>

#include "controls/control_messages.h"
#include "platform/ui/timers.h"
#include "platform/ui/window.h"

// Scrolling state shared by every label of one class: the first tick of the
// run takes its control's width as the width every label of the class wraps at.
struct TZ_UI_ScrollClassState {
    int m_bFirstTick = 1;
    int m_nWrapWidth = 0;
};

// Centred text that can run left like a ticker.
class TZ_UI_TextStatic : public QWidget {
    Q_OBJECT
public:
    explicit TZ_UI_TextStatic(QWidget* parent = nullptr, int id = 0);
    ~TZ_UI_TextStatic() override;

    void SetControlId(int id);
    int ControlId() const { return m_nControlId; }
    HWND hwnd() const { return m_hWnd; }

    // Creates the control's window: places it in parent, shows it and starts
    // the scroll timer (id 1, 300 ms). A label only placed by its owner, as a
    // dialog item is, never scrolls.
    BOOL Create(const QString& text, const QRect& rect, QWidget* parent, int id);

    // Stores the text and has the parent redraw the area under the control at
    // once.
    void SetText(const QString& text);

    // One scroll step (the timer's tick).
    void ScrollStep();

    QString m_strText;
    UINT_PTR m_nTimerId = 0;
    QFont* m_pFont = nullptr;  // owner's font; must outlive the label
    COLORREF m_crText = 0;
    int m_bScroll = 0;
    int m_nScrollX = 0;
    int m_bVisible = 1;

    static TZ_UI_ScrollClassState& ClassScrollState();

protected:
    // The shared scroll state of this label's class.
    virtual TZ_UI_ScrollClassState& ScrollState() { return ClassScrollState(); }
    // Alignment of still text.
    virtual int TextFlags() const { return Qt::AlignCenter; }
    void paintEvent(QPaintEvent* e) override;

private:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
    QFont PaintFont() const;

    HWND m_hWnd = nullptr;
    int m_nControlId = 0;
};

// Left- and top-aligned text (settings pages and dialogs).
class TZ_UI_TextStatic2 : public TZ_UI_TextStatic {
    Q_OBJECT
public:
    using TZ_UI_TextStatic::TZ_UI_TextStatic;
    static TZ_UI_ScrollClassState& ClassScrollState();

protected:
    TZ_UI_ScrollClassState& ScrollState() override { return ClassScrollState(); }
    int TextFlags() const override { return Qt::AlignLeft | Qt::AlignTop; }
};

// The time-shift information line: centred text under a hand cursor; a click
// on it is the owner's command.
class TZ_UI_TextBufferInfo_Static : public TZ_UI_TextStatic {
    Q_OBJECT
public:
    explicit TZ_UI_TextBufferInfo_Static(QWidget* parent = nullptr, int id = 0);
    static TZ_UI_ScrollClassState& ClassScrollState();

signals:
    void clicked(int id);

protected:
    TZ_UI_ScrollClassState& ScrollState() override { return ClassScrollState(); }
    void mouseReleaseEvent(QMouseEvent* e) override;
};

// White letters laid on the parent through a black colour key (time display).
class CStaticEz : public QWidget {
    Q_OBJECT
public:
    explicit CStaticEz(QWidget* parent = nullptr, int id = 0);

    void SetControlId(int id);
    int ControlId() const { return m_nControlId; }

    QString m_strText = QStringLiteral("00:00:00");
    QFont m_font;  // kept for the owner; the control draws with its default font

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    int m_nControlId = 0;
};
