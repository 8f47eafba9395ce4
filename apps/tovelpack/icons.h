// The toolbar and window icons, painted at start-up.
#pragma once

#include <QIcon>

enum class ToolIcon { Pack, New, Open, Save, Add, Delete, Modify, DeleteAll, About };

QIcon ToolbarIcon(ToolIcon which);
QIcon ApplicationIcon();
