#pragma once

#include <QPixmap>
#include <QString>
#include <cstdint>

namespace orvex {

// What a page button of the test guide content pane shows: its picture (the selected picture
// while its page is shown), where the mask colour is transparent, on its back colour (OLE
// colours), and its tool tip. The pane takes the settings when the page is added.
struct TgPage {
    QPixmap Picture;
    QPixmap SelectedPicture;
    uint32_t MaskColor = 0x000000FF;
    uint32_t BackColor = 0x8000000F;
    QString ToolTipText;
};

} // namespace orvex
