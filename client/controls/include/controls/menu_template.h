// Menu templates in the binary layout of a menu resource, and the program's
// own templates (encoded at build time from the readable tables in
// resources/menus).
//
// Layout (all words little-endian):
//
//   offset  size  field
//   0       2     version (0)
//   2       2     header offset: the items start at 4 + this value
//   4+off   ...   items, each:
//                   2   flags (MF_POPUP, MF_END, MF_GRAYED, MF_CHECKED ...)
//                   2   command id          (absent when MF_POPUP is set)
//                   2n  UTF-16 text, ending in a zero word
//
// A pop-up item opens a level; the item carrying MF_END closes its level, and
// a closed level whose opening pop-up carried MF_END closes its own level too.
// The template ends when the outermost level is closed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/base/wintypes.h"

constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_CHECKED = 0x0008;
constexpr UINT MF_POPUP = 0x0010;
constexpr UINT MF_END = 0x0080;
constexpr UINT MF_OWNERDRAW = 0x0100;
constexpr UINT MF_BYPOSITION = 0x0400;
constexpr UINT MF_SEPARATOR = 0x0800;

// What a walk through a template meets, in order.
struct MenuTemplateEvent {
    enum Kind { Popup, Item, EndLevel };
    Kind kind = Item;
    UINT flags = 0;  // without MF_END
    UINT id = 0;     // items only; 0 is a separator
    std::u16string text;
};

// Deepest nesting a template may have.
constexpr int kMenuTemplateMaxDepth = 16;

// Walks a template read only within its size. nullopt when a read would pass
// the end, a text lacks its terminator, the nesting is too deep, or the data
// ends before the outermost level is closed.
std::optional<std::vector<MenuTemplateEvent>> ParseMenuTemplate(std::span<const std::uint8_t> data);

// The program's template with this id; empty when there is none.
std::span<const std::uint8_t> FindMenuResource(UINT id);
