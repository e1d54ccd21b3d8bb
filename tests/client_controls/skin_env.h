// Shared set-up for the skin and button tests: a QApplication and the
// generated default skin of the build's program folder.
#pragma once

#include <QApplication>
#include <QImage>

#include <string>

#include "controls/skin_layout.h"

QApplication& TestApp();

// The generated skin, loaded with every loader in start-up order.
const SkinLayout& DefaultSkin();

// ".\skins\skin.ini" relative to the build's program folder.
std::string DefaultSkinIni();

// Images compared pixel by pixel in one format.
bool SameImage(const QImage& a, const QImage& b);
