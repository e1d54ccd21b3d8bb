/*
 * Scans texts for printf conversions and C++ sources for text keys, by hand-written parsing and a
 * regular expression. ConversionsFit compares the class letters ParseConversions yields for two
 * strings, while Placeholders keeps the raw spelling for exact comparison. The functions share no
 * changing state, and malformed text is reported in the result.
 */
#include "text_lint.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

Conversions ParseConversions(const std::string& text)
{
    Conversions out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%')
            continue;
        size_t j = i + 1;
        if (j < text.size() && text[j] == '%') {
            i = j;
            continue;
        }
        // A blank is a flag, as in printf, so "50% done" reads as "% d" and counts as an integer
        // conversion.
        while (j < text.size() && std::string("-+ #0").find(text[j]) != std::string::npos)
            ++j;
        // The cast keeps UTF-8 bytes, negative where char is signed, within the range isdigit
        // accepts.
        while (j < text.size() && (std::isdigit(static_cast<unsigned char>(text[j])) || text[j] == '.'))
            ++j;
        while (j < text.size() && std::string("hlLqjzt").find(text[j]) != std::string::npos)
            ++j;
        // The text ended inside a conversion, as in "Broken %"; classes keeps what was read before
        // it.
        if (j >= text.size()) {
            out.ok = false;
            return out;
        }
        switch (text[j]) {
        case 'd': case 'i': out.classes += 'd'; break;
        case 'u': case 'x': case 'X': case 'o': out.classes += 'u'; break;
        case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': out.classes += 'f'; break;
        case 's': case 'S': out.classes += 's'; break;
        case 'c': out.classes += 'c'; break;
        default: out.ok = false; return out;
        }
        i = j;
    }
    return out;
}

std::vector<std::string> Placeholders(const std::string& text)
{
    std::vector<std::string> out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%')
            continue;
        size_t j = i + 1;
        if (j < text.size() && text[j] != '%') {
            while (j < text.size() && std::string("-+ #0123456789.hlLqjzt").find(text[j]) != std::string::npos)
                ++j;
        }
        // A lone "%" at the end leaves j at text.size(); the clamp then makes the length 1 and
        // yields "%".
        out.push_back(text.substr(i, std::min(j, text.size() - 1) - i + 1));
        i = j;
    }
    return out;
}

bool ConversionsFit(const std::string& text, const std::string& expectedFormat)
{
    const Conversions have = ParseConversions(text);
    const Conversions want = ParseConversions(expectedFormat);
    if (!have.ok || !want.ok)
        return false;
    // Arguments are consumed in order and surplus ones ignored, so the text's classes must be a
    // prefix of the expected ones: "f" fits "fuu", but "uf" does not fit "fu".
    return want.classes.compare(0, have.classes.size(), have.classes) == 0 &&
           have.classes.size() <= want.classes.size();
}

std::set<std::string> FindKeyLiterals(const std::string& root)
{
    // A key literal: one of the key families, upper case (mixed case only
    // after IDS_TIPS_, as in "IDS_TIPS_LastPage"); class names such as
    // TZ_UI_ImageButton are not keys. A trailing blank belongs to some keys.
    static const std::regex literal(
        R"re((?:L|u8|u)?"((?:TZ_S_|TZ_UI_|TZ_SAV_|TZ_TRANFILE_|TZ_BOXWARN|TZ_DEL|IDS_|ID_|COR_|REMINDE_)[A-Z0-9_+]*(?:[a-z][A-Za-z0-9]*)? ?)")re");
    std::set<std::string> keys;
    // Without this check the directory iterator would throw on a missing root; the caller gets an
    // empty set.
    if (!std::filesystem::exists(root))
        return keys;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file())
            continue;
        const std::string ext = entry.path().extension().string();
        if (ext != ".cpp" && ext != ".h" && ext != ".hpp" && ext != ".cc")
            continue;
        if (entry.path().filename() == "text_keys.h")
            continue;  // the list itself
        std::ifstream in(entry.path());
        std::stringstream ss;
        ss << in.rdbuf();
        // The match iterators point into this string, so it must stay alive and unchanged through
        // the loop.
        const std::string src = ss.str();
        for (auto it = std::sregex_iterator(src.begin(), src.end(), literal); it != std::sregex_iterator(); ++it) {
            std::string key = (*it)[1].str();
            // "TZ_S_TEXT_HUE " and "TZ_S_TEXT_HUE" thus become one key.
            while (!key.empty() && key.back() == ' ')
                key.pop_back();
            // The pattern does match "TZ_UI_ImageButton" ("I", then "mageButton" as the mixed-case
            // tail), so such names are dropped here.
            if (key.rfind("TZ_UI_", 0) == 0 && key.find_first_of("abcdefghijklmnopqrstuvwxyz") != std::string::npos)
                continue;
            // Message numbers and the few all-capital type names are no keys.
            static const std::set<std::string> types = {"TZ_UI_OSDEXT", "TZ_UI_FRQ_TABLE_ITEM",
                                                        "TZ_UI_FRQ_TABLE_ITEM2"};
            // The size limit drops "ID_" with at most two characters after it, such as "ID_OK".
            if (key.rfind("TZ_UI_MSG_", 0) == 0 || types.count(key) || (key.rfind("ID_", 0) == 0 && key.size() < 6))
                continue;
            keys.insert(key);
        }
    }
    return keys;
}
