// Menu templates of any bytes: the walk stays inside them and either refuses
// them or yields levels that open and close in order.
#include <cstdint>
#include <cstdlib>

#include "controls/menu_template.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto events = ParseMenuTemplate(std::span<const std::uint8_t>(data, size));
    if (!events)
        return 0;
    int depth = 1;
    for (const MenuTemplateEvent& e : *events) {
        if (e.kind == MenuTemplateEvent::Popup)
            ++depth;
        else if (e.kind == MenuTemplateEvent::EndLevel)
            --depth;
        if (depth < 0 || depth > kMenuTemplateMaxDepth)
            std::abort();
    }
    if (depth != 0)
        std::abort();
    return 0;
}
