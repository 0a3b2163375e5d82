#pragma once

#include <QIcon>
#include <QList>

// The small pictures of the priming and stop grids, drawn here rather than loaded: the priming
// grid's "running" and "check" marks, and the stop grid's unchecked and checked boxes.
namespace ChannelIcons {

QList<QIcon> primeImages(); // 0 "PROG:RUNNING", 1 "PROG:CHECK"
QList<QIcon> stopImages();  // 0 "UNCHECK", 1 "CHECK"
QIcon primeWindowIcon();

} // namespace ChannelIcons
