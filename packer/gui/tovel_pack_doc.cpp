// The document's title rule.
#include "packer/gui/tovel_pack_doc.h"

void CTovelPackDoc::SetTitle(const QString& title) {
    // An untitled document shows the program name instead. TitleChanged is emitted on every call.
    m_strTitle = title == QStringLiteral("无标题") ? QStringLiteral("Morvane") : title;
    emit TitleChanged(m_strTitle);
}
