/*
 * Sorting an event and running it are kept apart here. A program code is first reduced to a family
 * by a fixed switch, and the family then picks one of six function pointers held in a
 * CommandRoutes. The first step keeps no state and the second only reads the table, so both can be
 * called in any order and repeated. Three families have no pointer, and for them the lookup
 * answers null, which the caller must handle before it calls through the result. For example,
 * EV_LOCK gives Lock and then the `lock` pointer, while EV_ARRAY_MENU gives MainWindow and then
 * null.
 */
#include "shell/commands/command_routes.h"

#include "shell/event_codes.h"

CommandFamily CommandFamilyOf(EVENT_TYPE code) {
  switch (code) {
    // These are listed although nothing is done for them: left to the default they would become
    // NotHandled and travel on to the base window.
    case EV_PREVIOUS:
    case EV_NEXT:
    case EV_ENCLOSURE_DONE:
    case EV_PREVIEW_CANCEL:
    case EV_BATCH_REBUILD:
    case EV_BATCH_16020:
    case EV_PROC_FIRMWARE:
      return CommandFamily::NoAction;

    case EV_ARRAY_MENU:
    case EV_LD_MENU:
    case EV_DEVICE_MENU:
    case EV_CHANNEL_BUTTON_1:
    case EV_CHANNEL_BUTTON_2:
    case EV_CHANNEL_BUTTON_3:
    case EV_DEVICE_HOVER:
    case EV_DEVICE_LEAVE:
      return CommandFamily::MainWindow;

    // Results that windows post back, such as EV_ARRAYS_CREATED, stand here beside the menu
    // commands, because the same handler carries on the work. A code added to this group also
    // needs a case in RunConfigurationCommand, whose default returns the code without doing
    // anything.
    case EV_LD_INITIALIZE:
    case EV_LD_CHECK_CONSISTENCY:
    case EV_LD_PROPERTIES_ITEM:
    case EV_LD_CHANGE_POLICY:
    case EV_LD_CHANGE_CONFIG:
    case EV_LD_ADD_DRIVE:
    case EV_LD_ABORT_INITIALIZE:
    case EV_LD_ABORT_CHECK:
    case EV_ARRAY_MENU_PROPERTY:
    case EV_AUTO_CONFIG:
    case EV_CUSTOM_CONFIG:
    case EV_DISPLAY_CONFIG:
    case EV_PRINT_CONFIG:
    case EV_RESET_CONFIG:
    case EV_SAVE_CONFIG:
    case EV_EASY_CONFIG:
    case EV_RESCAN:
    case EV_ADAPTER_PROPERTIES:
    case EV_PREVIEW_ACCEPT:
    case EV_REMOVE_DRIVE:
    case EV_CREATE_ARRAY:
    case EV_DELETE_ARRAY:
    case EV_ARRAY_PROPERTIES:
    case EV_CREATE_LD:
    case EV_DELETE_LD:
    case EV_INITIALIZE_WINDOW:
    case EV_LD_SELECTION_DONE:
    case EV_CHECK_WINDOW:
    case EV_SAVE_WIZARD:
    case EV_LD_PROPERTIES:
    case EV_LD_DEFINED:
    case EV_DRIVE_DROPPED_ON_LD:
    case EV_ARRAYS_CREATED:
    case EV_LDS_CREATED:
      return CommandFamily::Configuration;

    case EV_BATCH_FORMAT:
    case EV_DEVICE_PROPERTIES:
    case EV_BATCH_START:
    case EV_CHANNEL_DEACTIVATE:
    case EV_CHANNEL_ACTIVATE:
    case EV_TERMINATE_NARROW:
    case EV_TERMINATE_WIDE:
    case EV_TERMINATE_DISABLE:
    case EV_CHANNEL_INFO:
    case EV_REBUILD:
    case EV_MARK_REBUILDING:
    case EV_REBUILD_PROGRESS:
    case EV_CLEAR_REBUILD_MARK:
    case EV_ABORT_REBUILD:
    case EV_FORMAT:
    case EV_MAKE_ONLINE:
    case EV_MAKE_HOTSPARE:
    case EV_FAIL_DRIVE:
    case EV_SPIN_DOWN:
    case EV_SPIN_UP:
    case EV_REWIND:
    case EV_EJECT:
    case EV_ERASE:
    case EV_DIAGNOSTICS:
    case EV_DEVICE_PROPERTY:
    case EV_PROC_DIAGNOSTICS:
    case EV_PROC_PROPERTY:
    case EV_SPEAKER_TEST:
    case EV_SPEAKER_SILENCE:
      return CommandFamily::DriveOperation;

    case EV_LOCK:
    case EV_UNLOCK:
      return CommandFamily::Lock;

    case EV_ENCLOSURE_MANAGE:
    case EV_ALERT_CLICKED:
      return CommandFamily::Enclosure;

    case EV_VIEW_LOG:
    case EV_LOGFILE_READY:
    case EV_SELECT_FIRMWARE_FILE:
    case EV_SELECT_FIRMWARE_FILE_2:
    case EV_FIRMWARE_NOT_IMPLEMENTED:
    case EV_REBUILD_RATE:
    case EV_RATE_APPLY:
    case EV_RATE_CANCEL:
      return CommandFamily::SmallDialog;

    case EV_RECONSTRUCT_DETAILS:
    case EV_FLUSH_CACHE:
    case EV_TOGGLE_TOOLBOX:
    case EV_EXIT:
    case EV_TOGGLE_SOUND:
    case EV_TOGGLE_ALARM:
    case EV_ALARM_COMMAND:
    case EV_TOGGLE_PERFORMANCE:
    case EV_TOGGLE_OBJECT_ID:
    case 16041:
    case 16042:
    case 16043:
    case 16044:
    case 16045:
    case 16046:
    case EV_NOT_IMPLEMENTED_16050:
    case EV_NOT_IMPLEMENTED_16060:
    case EV_REMOTE_SERVER_LIST:
    case EV_REMOTE_WINDOW:
    case EV_CONNECT_REMOTE:
    case EV_HANGUP:
    case EV_CONNECTOR_INFO:
    case EV_FOCUS_REBUILD:
    case EV_FOCUS_INITIALIZE:
    case EV_FOCUS_CHECK:
    case EV_FOCUS_PERFORMANCE:
    case EV_FOCUS_DIAGNOSTICS:
    case EV_FOCUS_RECONSTRUCTION:
    case KE_HELP:
    case EV_HELP_INDEX:
    case EV_ABOUT:
    case EV_ABOUT_CLOSED:
    case EV_SWITCH_SERVER:
    case EV_NOTIFY_ENCLOSURE:
    case EV_FORGET_WINDOW:
      return CommandFamily::Toggle;

    // A new program code lands here until it gets a case above, so its command would reach the
    // base window and no family handler.
    default:
      return CommandFamily::NotHandled;
  }
}

CommandHandler CommandRoutes::For(CommandFamily family) const {
  switch (family) {
    case CommandFamily::Configuration: return configuration;
    case CommandFamily::DriveOperation: return driveOperation;
    case CommandFamily::Lock: return lock;
    case CommandFamily::Enclosure: return enclosure;
    case CommandFamily::SmallDialog: return smallDialog;
    case CommandFamily::Toggle: return toggle;
    // NotHandled, NoAction and MainWindow end here. So would a family newly added to the enum, and
    // with a default present compilers do not usually warn about the forgotten case.
    default: return nullptr;
  }
}
