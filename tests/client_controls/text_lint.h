// Checks shared by the texts lint test.
#pragma once

#include <set>
#include <string>
#include <vector>

// The printf conversions of text in order, each reduced to one class letter
// (d integer, u unsigned, f floating, s string, c character); "%%" is not a
// conversion. ok is false for a malformed or unknown conversion.
struct Conversions {
    std::string classes;
    bool ok = true;
};
Conversions ParseConversions(const std::string& text);

// Whether a text with these conversions can be formatted with the arguments
// the code passes (expected, same class letters): the text may use fewer, in
// the same order, never others.
bool ConversionsFit(const std::string& text, const std::string& expectedFormat);

// Every printf conversion of text as written ("%.0f", "%s"), "%%" included,
// in order; a translation keeps exactly these.
std::vector<std::string> Placeholders(const std::string& text);

// Text keys found as string literals in C++ sources under root.
std::set<std::string> FindKeyLiterals(const std::string& root);
