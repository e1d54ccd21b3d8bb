// Encodes the readable menu tables (resources/menus/<id>.menu) into menu
// templates and writes them as one C++ source the controls library links.
//
// Usage: corvane_menugen <output.cpp> <table.menu>...
//
// A table lists the outermost level of one menu, one entry a line:
//   POPUP "text" [GRAYED] [CHECKED]     opens a level, closed by END
//   MENUITEM "text", <id> [, GRAYED] [, CHECKED]
//   MENUITEM SEPARATOR
//   END
// Texts are UTF-8 with \t, \" and \\ escapes; '#' starts a comment line.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr std::uint16_t kGrayed = 0x01, kChecked = 0x08, kPopup = 0x10, kEnd = 0x80;

struct Entry {
    std::uint16_t flags = 0;
    std::uint16_t id = 0;
    std::u16string text;
    std::vector<Entry> children;  // pop-ups
};

[[noreturn]] void Fail(const std::string& file, int line, const std::string& what)
{
    std::fprintf(stderr, "%s:%d: %s\n", file.c_str(), line, what.c_str());
    std::exit(1);
}

std::u16string Utf16(const std::string& s, const std::string& file, int line)
{
    std::u16string out;
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        std::uint32_t cp = 0;
        int n = 0;
        if (c < 0x80) {
            cp = c;
            n = 1;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            n = 2;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            n = 3;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            n = 4;
        } else {
            Fail(file, line, "bad UTF-8");
        }
        if (i + n > s.size())
            Fail(file, line, "bad UTF-8");
        for (int k = 1; k < n; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        i += n;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(char16_t(0xD800 + (cp >> 10)));
            out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
    }
    return out;
}

// The quoted text at the start of rest; rest moves past it.
std::string Quoted(std::string& rest, const std::string& file, int line)
{
    std::size_t i = rest.find('"');
    if (i == std::string::npos)
        Fail(file, line, "text expected");
    std::string text;
    for (++i; i < rest.size() && rest[i] != '"'; ++i) {
        if (rest[i] == '\\' && i + 1 < rest.size()) {
            const char e = rest[++i];
            text.push_back(e == 't' ? '\t' : e);
        } else {
            text.push_back(rest[i]);
        }
    }
    if (i >= rest.size())
        Fail(file, line, "unterminated text");
    rest = rest.substr(i + 1);
    return text;
}

// The options after the text: a command id for items, then GRAYED/CHECKED.
void Options(std::string rest, Entry& e, bool wantId, const std::string& file, int line)
{
    for (char& c : rest)
        if (c == ',')
            c = ' ';
    std::istringstream words(rest);
    std::string w;
    bool haveId = false;
    while (words >> w) {
        if (w == "GRAYED") {
            e.flags |= kGrayed;
        } else if (w == "CHECKED") {
            e.flags |= kChecked;
        } else if (wantId && !haveId) {
            const long id = std::strtol(w.c_str(), nullptr, 10);
            if (id <= 0 || id > 0xFFFF)
                Fail(file, line, "command id out of range: " + w);
            e.id = std::uint16_t(id);
            haveId = true;
        } else {
            Fail(file, line, "unexpected: " + w);
        }
    }
    if (wantId && !haveId)
        Fail(file, line, "command id expected");
}

std::vector<Entry> ReadTable(const std::string& file)
{
    std::ifstream in(file);
    if (!in)
        Fail(file, 0, "cannot read");
    std::vector<Entry> root;
    std::vector<std::vector<Entry>*> levels{&root};
    std::string raw;
    int line = 0;
    while (std::getline(in, raw)) {
        ++line;
        const std::size_t start = raw.find_first_not_of(" \t");
        if (start == std::string::npos || raw[start] == '#')
            continue;
        std::string rest = raw.substr(start);
        if (rest.rfind("END", 0) == 0) {
            if (levels.size() < 2)
                Fail(file, line, "END without POPUP");
            if (levels.back()->empty())
                Fail(file, line, "empty POPUP");
            levels.pop_back();
        } else if (rest.rfind("POPUP", 0) == 0) {
            rest = rest.substr(5);
            Entry e;
            e.flags = kPopup;
            e.text = Utf16(Quoted(rest, file, line), file, line);
            Options(rest, e, false, file, line);
            levels.back()->push_back(std::move(e));
            levels.push_back(&levels.back()->back().children);
        } else if (rest.rfind("MENUITEM", 0) == 0) {
            rest = rest.substr(8);
            Entry e;
            if (rest.find("SEPARATOR") != std::string::npos && rest.find('"') == std::string::npos) {
                levels.back()->push_back(e);
                continue;
            }
            e.text = Utf16(Quoted(rest, file, line), file, line);
            Options(rest, e, true, file, line);
            levels.back()->push_back(std::move(e));
        } else {
            Fail(file, line, "POPUP, MENUITEM or END expected");
        }
    }
    if (levels.size() != 1)
        Fail(file, line, "POPUP without END");
    if (root.empty())
        Fail(file, line, "empty menu");
    return root;
}

void Word(std::vector<std::uint8_t>& out, std::uint16_t w)
{
    out.push_back(std::uint8_t(w & 0xFF));
    out.push_back(std::uint8_t(w >> 8));
}

void Encode(const std::vector<Entry>& level, std::vector<std::uint8_t>& out)
{
    for (std::size_t i = 0; i < level.size(); ++i) {
        const Entry& e = level[i];
        Word(out, std::uint16_t(e.flags | (i + 1 == level.size() ? kEnd : 0)));
        if (!(e.flags & kPopup))
            Word(out, e.id);
        for (char16_t c : e.text)
            Word(out, std::uint16_t(c));
        Word(out, 0);
        if (e.flags & kPopup)
            Encode(e.children, out);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <output.cpp> <table.menu>...\n", argv[0]);
        return 2;
    }
    std::ostringstream src;
    src << "// Generated by corvane_menugen from resources/menus; do not edit.\n"
        << "#include \"controls/menu_template.h\"\n\nnamespace {\n";
    std::vector<unsigned long> ids;
    for (int a = 2; a < argc; ++a) {
        const std::string file = argv[a];
        const std::size_t slash = file.find_last_of('/');
        const std::string name = file.substr(slash == std::string::npos ? 0 : slash + 1);
        const unsigned long id = std::strtoul(name.c_str(), nullptr, 10);
        if (id == 0)
            Fail(file, 0, "the file name must be the menu's id");
        std::vector<std::uint8_t> bytes{0, 0, 0, 0};  // version 0, items right after
        Encode(ReadTable(file), bytes);
        src << "const std::uint8_t kMenu" << id << "[] = {";
        for (std::size_t i = 0; i < bytes.size(); ++i)
            src << (i % 16 ? " " : "\n    ") << unsigned(bytes[i]) << ",";
        src << "\n};\n";
        ids.push_back(id);
    }
    src << "\nstruct Resource {\n    UINT id;\n    std::span<const std::uint8_t> bytes;\n};\n"
        << "const Resource kResources[] = {\n";
    for (unsigned long id : ids)
        src << "    {" << id << ", kMenu" << id << "},\n";
    src << "};\n\n}  // namespace\n\n"
        << "std::span<const std::uint8_t> FindMenuResource(UINT id)\n{\n"
        << "    for (const Resource& r : kResources)\n"
        << "        if (r.id == id)\n"
        << "            return r.bytes;\n"
        << "    return {};\n}\n";
    std::ofstream out(argv[1], std::ios::trunc);
    out << src.str();
    out.close();
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
