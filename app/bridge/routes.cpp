/*
 * Ties each action name a page can send to the function that serves it. Some names have a handler
 * of their own, as "openProject" has; others share one, as "projectRead" and "renameFile" do.
 * Handlers receive the application, the asking editor, the request and the reply, but no separate
 * action name, so a shared handler has to tell its actions apart by the request. The returned bool
 * says whether the action was taken, not how it ended: the result travels through the reply, which
 * may come later from another queue, as with "processUsage" or "pythonFormat"-style background
 * work.
 */
#include "bridge/routes.hpp"

#include "bridge/batch/batch_actions.hpp"
#include "bridge/checksums/checksum_actions.hpp"
#include "bridge/clipboard_images/clipboard_image_actions.hpp"
#include "bridge/coding_routes.hpp"
#include "bridge/desktop_actions.hpp"
#include "bridge/documents/document_actions.hpp"
#include "bridge/engine/engine_action.hpp"
#include "bridge/exit_action.hpp"
#include "bridge/file_watch_action.hpp"
#include "bridge/git_action.hpp"
#include "bridge/macros/macro_actions.hpp"
#include "bridge/pdf_export_action.hpp"
#include "bridge/portable_workspace_action.hpp"
#include "bridge/preference_actions.hpp"
#include "bridge/process_usage_action.hpp"
#include "bridge/recent_actions.hpp"
#include "bridge/shortcut_actions.hpp"
#include "bridge/snippets/snippet_actions.hpp"
#include "bridge/split_action.hpp"
#include "bridge/title_bar_action.hpp"
#include "bridge/vault_key_files.hpp"
#include "bridge/workers/worker_resources.hpp"
#include "bridge/workspace_routes.hpp"
#include "shell/session/session_actions.hpp"
#include "shell/session/support_files.hpp"

namespace gwpp {

// Rows stay in the order of the action table, so that an action served by two rows
// (one of which may decline) is tried in the right order. Each service adds its rows here.
static constexpr Route routes[] = {
    {"processUsage", serveProcessUsage},
    {"saveAvailability", serveSaveAvailability},
    {"startupWelcome", serveStartupWelcome},
    {"characterArtwork", serveCharacterArtwork},
    {"characterMotionPreference", serveCharacterMotionPreference},
    {"terminalOpacity", serveTerminalOpacity},
    {"appIconPreference", serveAppIconPreference},
    {"titlebarDragRegion", serveTitlebarDragRegion},
    {"getKeyboardShortcuts", serveGetKeyboardShortcuts},
    {"captureKeyboardShortcut", serveCaptureKeyboardShortcut},
    {"saveKeyboardShortcuts", serveSaveKeyboardShortcuts},
    {"markdownImage", serveMarkdownImage},
    {"externalLink", serveExternalLink},
    {"clipboardWrite", serveClipboardWrite},
    {"clipboardRead", serveClipboardRead},
    {"clipboardWriteImage", serveClipboardWriteImage},
    {"saveImageFile", serveSaveImageFile},
    {"saveVaultKeyFile", serveSaveVaultKeyFile},
    {"openVaultKeyFile", serveOpenVaultKeyFile},
    {"course", serveCourse},
    {"open", serveOpen},
    {"pendingFiles", servePendingFiles},
    {"save", serveSave},
    {"restore", serveRestore},
    {"persist", servePersist},
    {"persistDelta", servePersistDelta},
    {"editorWindows", serveEditorWindows},
    {"moveTabToWindow", serveMoveTabToWindow},
    {"transferredTabs", serveTransferredTabs},
    {"openWorkspaceWindow", serveOpenWorkspaceWindow},
    {"saveVaultSeal", serveSaveVaultSeal},
    {"loadVaultSeal", serveLoadVaultSeal},
    {"savePersonalKeyVault", serveSavePersonalKeyVault},
    {"loadPersonalKeyVault", serveLoadPersonalKeyVault},
    {"takeTextPart", serveTakeTextPart},
    {"putTextPart", servePutTextPart},
    {"dataHash", serveDataHash},
    {"dataHashFile", serveDataHashFile},
    {"batchScanFolder", serveBatchScanFolder},
    {"batchReadFile", serveBatchReadFile},
    {"batchWriteFile", serveBatchWriteFile},
    {"vantorEngine", serveVantorEngine},
    {"openProject", serveOpenProject},
    {"recentItems", serveRecentItems},
    {"recordRecent", serveRecordRecent},
    {"revealFile", serveWorkspaceFileAction},
    {"saveWorkspace", serveWorkspaceFileAction},
    {"openWorkspace", serveWorkspaceFileAction},
    {"projectSet", serveWorkspaceAction},
    {"clearProject", serveWorkspaceAction},
    {"projectList", serveWorkspaceAction},
    {"projectIndex", serveWorkspaceAction},
    {"projectRead", serveWorkspaceAction},
    {"projectDocuments", serveWorkspaceAction},
    {"projectNotes", serveWorkspaceAction},
    {"projectReplace", serveWorkspaceAction},
    {"historyList", serveWorkspaceAction},
    {"historySnapshot", serveWorkspaceAction},
    {"renameFile", serveWorkspaceAction},
    {"deleteFile", serveWorkspaceAction},
    {"inspectFiles", serveWorkspaceAction},
    {"openPaths", serveWorkspaceAction},
    {"storeImageCards", serveWorkspaceAction},
    {"purgeImageCards", serveWorkspaceAction},
    {"storeSealedImageCards", serveWorkspaceAction},
    {"gitStatus", serveGitAction},
    {"gitDiff", serveGitAction},
    {"watchFiles", serveWatchFiles},
    {"purgeHistory", servePurgeHistory},
    {"codingStart", serveCodingAction},
    {"codingWrite", serveCodingAction},
    {"codingPoll", serveCodingAction},
    {"codingResize", serveCodingAction},
    {"codingStop", serveCodingAction},
    {"codingTasks", serveCodingAction},
    {"codingTasksSave", serveCodingAction},
    {"codingDebugSettings", serveCodingAction},
    {"codingDebugSettingsSave", serveCodingAction},
    {"userSnippets", serveUserSnippets},
    {"saveUserSnippet", serveSaveUserSnippet},
    {"deleteUserSnippet", serveDeleteUserSnippet},
    {"extractionWorker", serveWorkerResource},
    {"listWorker", serveWorkerResource},
    {"csvWorker", serveWorkerResource},
    {"jsonValidationWorker", serveWorkerResource},
    {"outlineWorker", serveWorkerResource},
    {"filterViewWorker", serveWorkerResource},
    {"jsonExplorerWorker", serveWorkerResource},
    {"openFileSearchWorker", serveWorkerResource},
    {"typeScriptWorker", serveWorkerResource},
    {"typeScriptLibraries", serveWorkerResource},
    {"namedMacros", serveNamedMacroAction},
    {"saveNamedMacro", serveNamedMacroAction},
    {"deleteNamedMacro", serveNamedMacroAction},
    {"splitLargeFile", serveSplitLargeFile},
    {"exportPdf", serveExportPdf},
    {"resolvePortableWorkspace", serveResolvePortableWorkspace},
    {"exit", serveExit},
};

// The span is a view of the table, not a copy. The table is a static constant, so the view stays
// valid for the whole run, may be kept by the caller, and can be read from several threads without
// a lock. Its length comes from the array itself, so a new row needs no count changed elsewhere.
// The rows are seen in the order written above, and a caller that walks them must keep that order
// for declining handlers to work.
std::span<const Route> bridgeRoutes() {
    return routes;
}

} // namespace gwpp
