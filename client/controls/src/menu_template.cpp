/*
 * Turns a binary menu template into a flat list of events: popups, items and level ends, in the
 * order a menu would be built from them. ParseMenuTemplate pulls words and strings through
 * WordReader and replaces recursion with a stack of end marks, one per open level. Data that is
 * cut short gives no result at all rather than a partial list.
 */
#include "controls/menu_template.h"

namespace {

// Reads words from the template, never past its end.
class WordReader {
public:
    explicit WordReader(std::span<const std::uint8_t> data) : m_data(data) {}

    bool Seek(std::size_t at)
    {
        if (at > m_data.size())
            return false;
        m_pos = at;
        return true;
    }
    bool Word(std::uint16_t* out)
    {
        // The position stays within the data, since Seek and Word check before moving, so this
        // subtraction can't wrap.
        if (m_data.size() - m_pos < 2)
            return false;
        *out = std::uint16_t(m_data[m_pos] | (m_data[m_pos + 1] << 8));
        m_pos += 2;
        return true;
    }
    bool Text(std::u16string* out)
    {
        out->clear();
        for (;;) {
            std::uint16_t c = 0;
            if (!Word(&c))
                return false;  // no terminator before the end
            if (c == 0)
                return true;
            out->push_back(char16_t(c));
        }
    }

private:
    std::span<const std::uint8_t> m_data;
    std::size_t m_pos = 0;
};

}  // namespace

std::optional<std::vector<MenuTemplateEvent>> ParseMenuTemplate(std::span<const std::uint8_t> data)
{
    WordReader in(data);
    std::uint16_t version = 0, offset = 0;
    // The offset counts from the end of the two header words: 4 puts the first entry at byte 8.
    if (!in.Word(&version) || !in.Word(&offset) || !in.Seek(4 + std::size_t(offset)))
        return std::nullopt;

    std::vector<MenuTemplateEvent> events;
    // End marks of the open levels; the outermost level is open at the start.
    std::vector<bool> ends{false};
    while (!ends.empty()) {
        std::uint16_t flags = 0;
        if (!in.Word(&flags))
            return std::nullopt;
        MenuTemplateEvent e;
        e.flags = flags & ~MF_END;
        const bool last = (flags & MF_END) != 0;
        if (flags & MF_POPUP) {
            e.kind = MenuTemplateEvent::Popup;
            if (!in.Text(&e.text))
                return std::nullopt;
            // The mark belongs to the level that contains the popup, so it is set before the new
            // level is pushed. That level closes only after the submenu does.
            if (last)
                ends.back() = true;
            if (int(ends.size()) >= kMenuTemplateMaxDepth)
                return std::nullopt;
            events.push_back(std::move(e));
            ends.push_back(false);
            continue;
        }
        std::uint16_t id = 0;
        if (!in.Word(&id) || !in.Text(&e.text))
            return std::nullopt;
        e.kind = MenuTemplateEvent::Item;
        e.id = id;
        events.push_back(std::move(e));
        if (last)
            ends.back() = true;
        // One last item can close several levels. If a popup was the last entry of the outermost
        // level, its own last item makes the marks {true, true}: two EndLevel events follow, the
        // stack empties and parsing ends, whatever bytes remain.
        while (!ends.empty() && ends.back()) {
            events.push_back({MenuTemplateEvent::EndLevel, 0, 0, {}});
            ends.pop_back();
        }
    }
    return events;
}
