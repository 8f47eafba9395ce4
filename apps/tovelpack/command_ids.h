// Command identifiers of the pack builder's menu, toolbar and accelerators.
#pragma once

enum CommandId {
    ID_FILE_NEW = 57600,
    ID_FILE_OPEN = 57601,
    ID_FILE_SAVE = 57603,
    ID_FILE_SAVE_AS = 57604,
    ID_FILE_PACK = 32794,
    ID_APP_EXIT = 57665,
    ID_ENTRY_ADD = 32776,
    ID_ENTRY_DELETE = 32792,
    ID_ENTRY_MODIFY = 32772,
    ID_ENTRY_DELETE_ALL = 32791,
    ID_VIEW_TOOLBAR = 59392,
    ID_VIEW_STATUS_BAR = 59393,
    ID_APP_ABOUT = 57664,
};
