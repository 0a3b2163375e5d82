#pragma once

#include <QPixmap>

// Small pictures of the graph controls, drawn rather than shipped as files.
namespace GraphPictures {
// A circular arrow for the refresh buttons.
QPixmap refresh();
// A small downward arrow beside a label that opens a menu.
QPixmap dropDown();
} // namespace GraphPictures
