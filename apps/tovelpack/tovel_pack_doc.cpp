// The document's title rule.
#include "apps/tovelpack/tovel_pack_doc.h"

// The untitled name is swapped, then the title is stored and emitted to the caption.
void CTovelPackDoc::SetTitle(const QString& title) {
    m_strTitle = title == QStringLiteral("无标题") ? QStringLiteral("Morvane") : title;
    emit TitleChanged(m_strTitle);
}
