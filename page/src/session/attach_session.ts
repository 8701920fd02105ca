// Connects the window's session to the page: the native side's flush, tabs handed over from
// other windows, and the restore when the page loads.

import type { Bridge } from "../bridge";
import type { EditorPage } from "../editor_page";
import type { WindowSettings } from "../window_settings";
import { unknownActionText } from "../messages";
import { type EditorWindow, SessionKeeper } from "./session_keeper";

declare global {
  interface Window {
    flushSession?: () => Promise<boolean>;
  }
}

export function attachSession(
  bridge: Bridge,
  page: EditorPage,
  settings: WindowSettings,
  newId: () => string,
  report: (text: string) => void,
): {
  restore(): Promise<void>;
  otherWindows(): Promise<EditorWindow[]>;
  moveTab(id: string, targetWindow: string | null): Promise<void>;
} {
  const keeper = new SessionKeeper(
    bridge,
    {
      documents: () => page.sessionDocuments(),
      activeId: () => page.activeTab?.id ?? null,
      restore: (session) => page.restoreSession(session),
      addTransferred: (session) => page.addTransferred(session),
      windowKeys: () => ({ wordWrap: settings.wordWrap }),
      restoreWindow: (keys) => (settings.wordWrap = keys["wordWrap"]),
      removeMoved: (id) => page.removeMoved(id),
      fileSavesRunning: () => page.savesRunning(),
    },
    newId,
    report,
  );
  page.onSessionChange = () => keeper.changed();
  page.sessionEdits = (id) => keeper.editsSinceSaved(id);
  settings.subscribe(() => keeper.changed());
  window.flushSession = () => keeper.flush();
  window.addEventListener("tabs-transferred", () => void keeper.takeTransferred().catch(() => {}));
  return {
    otherWindows: () => keeper.otherWindows(),
    moveTab: (id, targetWindow) => keeper.moveTab(id, targetWindow),
    restore: () =>
      keeper.restore().catch((reason: unknown) => {
        // A native side without sessions stays quiet; anything else is said, and nothing is
        // saved over the stored session this page could not read.
        const text = reason instanceof Error ? reason.message : String(reason);
        if (text !== unknownActionText) report(text);
      }),
  };
}
