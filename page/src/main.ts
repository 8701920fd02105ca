// Entry point: builds the window's page and the functions the native side calls in it.

import { bridgeAvailable, type BridgeHost, makeBridge } from "./bridge";
import { CommandRegistry } from "./commands";
import { contextMenuEntries } from "./context_menu";
import { DesktopFeatures } from "./desktop_features";
import { contextMenuWords, editorCommands } from "./editor_commands";
import { EditorHost } from "./editor_host";
import { EditorPage } from "./editor_page";
import type { Appearance } from "./editor_theme";
import { ChangesPanel } from "./changes/changes_panel";
import { DiffPane } from "./changes/diff_pane";
import { DiskChanges } from "./disk_changes/disk_changes";
import { EditorTools } from "./editor_tools";
import { ctrlClickLinks } from "./markdown/link_click";
import { bridgeUnavailableText } from "./messages";
import { encodingEntries, indentationEntries, languageEntries, lineBreakEntries } from "./pickers";
import { ProjectPanel } from "./project_panel/project_panel";
import { RecentPanel } from "./recent/recent_panel";
import { ShortcutsPanel } from "./shortcuts/shortcuts_panel";
import { tabLabels } from "./tab_names";
import { reportTitlebarDragRegion } from "./title_drag";
import { el } from "./ui/dom";
import { MessageBar } from "./ui/message_bar";
import { type MenuAnchor, PopupMenu } from "./ui/popup_menu";
import { type StatusPicker, StatusLine } from "./ui/status_line";
import { TabBar } from "./ui/tab_bar";
import { attachSession } from "./session/attach_session";
import { TerminalPanel } from "./terminal/terminal_panel";
import { TitleStrip } from "./ui/title_strip";
import { EngineTools } from "./tools_panel/engine_tools";
import { WindowSettings } from "./window_settings";

declare global {
  interface Window {
    editorCommand?: (word: string) => boolean;
  }
}

function idMaker(): () => string {
  let next = 0;
  const prefix = Date.now().toString(36);
  return () => `doc-${prefix}-${(next += 1)}`;
}

// The desktop's light or dark preference, as the web engine reports it.
function watchAppearance(changed: (appearance: Appearance) => void): Appearance {
  const query = window.matchMedia("(prefers-color-scheme: light)");
  query.addEventListener("change", () => changed(query.matches ? "light" : "dark"));
  return query.matches ? "light" : "dark";
}

function start(): void {
  const host = window as unknown as BridgeHost;
  const bridge = makeBridge(host);
  const editorParent = el("main", "editor");
  const menu = new PopupMenu();
  const settings = new WindowSettings();
  const registry = new CommandRegistry();
  // The views call back into the page, which is made right after them.
  let page: EditorPage | null = null;
  let editor: EditorHost | null = null;

  const openPicker = (picker: StatusPicker, anchor: MenuAnchor) => {
    const doc = page?.activeTab;
    if (!editor || !page || !doc) return;
    const shape = editor.shape();
    const target = editor;
    const entries = {
      language: () => languageEntries(shape.language, (id) => target.setLanguage(id)),
      indentation: () =>
        indentationEntries(
          shape.indentation,
          (indentation) => target.setIndentation(indentation),
          () => target.setIndentation(target.detectIndentation()),
        ),
      lineBreak: () => lineBreakEntries(shape.lineBreak, (lineBreak) => target.setLineBreak(lineBreak)),
      encoding: () => encodingEntries(doc.encoding, (wireName) => page?.chooseEncoding(wireName)),
    }[picker]();
    menu.open(entries, anchor);
  };
  const listTabs = (anchor: MenuAnchor) => {
    if (!page) return;
    const tabs = page.openTabs;
    const labels = tabLabels(tabs, 60);
    const active = page.activeTab;
    menu.open(
      tabs.map((doc, index) => ({
        label: labels[index]?.name ?? doc.name,
        detail: labels[index]?.folder ?? "",
        checked: doc === active,
        run: () => page?.activate(doc.id),
      })),
      anchor,
      "Open documents",
    );
  };

  // A tab's own menu: close it, or move it with its edits to another editor window.
  const tabMenu = (id: string, anchor: MenuAnchor) => {
    const move = (target: string | null) =>
      void session.moveTab(id, target).catch((reason: unknown) => {
        parts.messageBar.show("error", reason instanceof Error ? reason.message : String(reason));
      });
    void session
      .otherWindows()
      .catch(() => [])
      .then((windows) =>
        menu.open(
          [
            { label: "Close Tab", shortcut: "Ctrl+W", run: () => page?.closeTab(id) },
            "separator",
            { label: "Move to New Window", run: () => move(null) },
            ...windows.map((window) => ({ label: `Move to ${window.title}`, run: () => move(window.id) })),
          ],
          anchor,
          "Tab",
        ),
      );
  };

  const parts = {
    titleStrip: new TitleStrip({
      open: () => void page?.open(null),
      openWithEncoding: (anchor) => menu.open(encodingEntries(null, (wireName) => void page?.open(wireName)), anchor),
      save: () => void page?.save(false),
    }),
    tabBar: new TabBar({
      activate: (id) => {
        diffPane.close();
        page?.activate(id);
      },
      close: (id) => page?.closeTab(id),
      add: () => page?.newDocument(),
      list: listTabs,
      menu: tabMenu,
    }),
    messageBar: new MessageBar(() => page?.dismissMessage()),
    statusLine: new StatusLine(openPicker),
  };
  let features: DesktopFeatures | null = null;
  const tools = new EditorTools({
    bridge,
    activeTab: () => page?.activeTab ?? null,
    message: (kind, text) => page?.say(null, { kind, text }),
  });
  const editorHost = new EditorHost(
    editorParent,
    {
      change: (docChanged) => page?.noteEditorChange(docChanged),
      contextMenu: (event) => menu.open(contextMenuEntries(registry, contextMenuWords), { x: event.clientX, y: event.clientY }),
    },
    [ctrlClickLinks((url) => features?.openLink(url)), ...tools.extensions()],
  );
  editor = editorHost;
  // The desktop features follow every document the status line is told about.
  const showDocument = parts.statusLine.showDocument.bind(parts.statusLine);
  parts.statusLine.showDocument = (path, encoding) => {
    showDocument(path, encoding);
    features?.documentShown();
  };
  const newId = idMaker();
  const editorPage = new EditorPage(bridge, editorHost, parts, newId);
  page = editorPage;
  tools.attach(editorHost, editorPage);
  features = new DesktopFeatures({
    bridge,
    activeTab: () => editorPage.activeTab,
    text: (id) => editorHost.text(id),
    message: (kind, text) => editorPage.say(null, { kind, text }),
    titleStrip: parts.titleStrip.element,
  });
  for (const item of features.statusItems()) parts.statusLine.addItem("right", item);
  const editorArea = features.editorArea(editorParent);
  const diffPane = new DiffPane(editorArea);
  parts.titleStrip.element.querySelector(".strip-actions")?.append(...tools.stripButtons());

  let appearance: Appearance = watchAppearance((next) => {
    appearance = next;
    editorHost.applySettings(settings.values, appearance);
  });
  editorHost.applySettings(settings.values, appearance);
  settings.subscribe((values) => editorHost.applySettings(values, appearance));

  registry.add(
    ...editorPage.commands,
    ...editorCommands({
      bridge,
      editor: editorHost,
      settings,
      tell: (text) => editorPage.say(null, { kind: "info", text }),
    }),
  );

  const projectPanel = new ProjectPanel({
    bridge,
    openRows: (reply) => editorPage.openRows(reply),
    openDocumentPaths: () => editorPage.openPaths,
    renamed: (oldPath, path, name, revision) => editorPage.noteRenamed(oldPath, path, name, revision),
    deleted: (path) => editorPage.noteDeleted(path),
    message: (kind, text, choices) => editorPage.say(null, { kind, text, ...(choices ? { choices } : {}) }),
    hideMessage: () => editorPage.clearMessage(null),
    projectChanged: (name) => parts.titleStrip.setProject(name),
    foldersOpened: (paths) => {
      for (const path of paths) recordRecent(path, "folder");
    },
  });
  editorPage.folderOpener = (paths) => void projectPanel.openFolders(paths);
  // The recent lists, the menus' Save and their keys follow what this window does.
  const quietly = (request: Promise<unknown>) => void request.catch(() => undefined);
  const recordRecent = (path: string, kind: "file" | "folder", previousPath: string | null = null) =>
    quietly(bridge({ action: "recordRecent", path, kind, ...(previousPath === null ? {} : { previousPath }) }));
  editorPage.usedFile = (path, previousPath) => recordRecent(path, "file", previousPath);
  editorPage.activeChanged = (doc) => quietly(bridge({ action: "saveAvailability", enabled: doc !== null }));
  const recentPanel = new RecentPanel({
    bridge,
    openFiles: (paths) =>
      void bridge({ action: "openPaths", paths })
        .then((reply) => editorPage.openRows(reply))
        .catch((reason) => editorPage.say(null, { kind: "error", text: reason instanceof Error ? reason.message : String(reason) })),
    openFolders: (paths) => void projectPanel.openFolders(paths),
  });
  editorPage.showRecent = () => void recentPanel.open();
  const shortcutsPanel = new ShortcutsPanel(bridge);
  registry.add({ word: "keyboardShortcuts", label: "Keyboard Shortcuts…", run: () => shortcutsPanel.open() });
  const shortcutsButton = el("button", "prefs-button", ["Keyboard Shortcuts…"]);
  shortcutsButton.type = "button";
  shortcutsButton.addEventListener("click", () => {
    features?.preferences.close();
    void shortcutsPanel.open();
  });
  features.preferences.addSection("Keyboard", shortcutsButton);
  const terminals = new TerminalPanel({
    bridge,
    activePath: () => editorPage.activeTab?.path ?? null,
    message: (kind, text) => editorPage.say(null, { kind, text }),
  });
  // While a terminal has the focus the menus' keys are off, so Ctrl+letters reach it.
  let terminalCapture = false;
  const captureForTerminal = (active: boolean) => {
    if (active === terminalCapture || shortcutsPanel.recording) return;
    terminalCapture = active;
    quietly(bridge({ action: "captureKeyboardShortcut", active }));
  };
  terminals.element.addEventListener("focusin", () => captureForTerminal(true));
  terminals.element.addEventListener("focusout", (event) => {
    if (!(event.relatedTarget instanceof Node && terminals.element.contains(event.relatedTarget))) captureForTerminal(false);
  });
  const engineTools = new EngineTools({
    bridge,
    page: editorPage,
    editor: editorHost,
    editorElement: editorArea,
    message: (kind, text) => editorPage.say(null, { kind, text }),
  });
  parts.titleStrip.addControl(engineTools.menu);
  const diskChanges = new DiskChanges({
    bridge,
    documents: editorPage,
    messageBar: parts.messageBar,
    compare: (comparison) => diffPane.show(comparison),
  });
  editorPage.documentsChanged = () => diskChanges.syncWatchList();
  const changesPanel = new ChangesPanel({
    bridge,
    roots: () => [...projectPanel.projectRoots, ...editorPage.openPaths],
    compare: (comparison) => diffPane.show(comparison),
    note: (title, text) => diffPane.showNote(title, text),
  });
  editorPage.saveEnded = () => {
    diskChanges.saveEnded();
    changesPanel.refreshIfShown();
  };
  window.addEventListener("focus", () => changesPanel.refreshIfShown());
  editorPage.confirmSave = (doc, text) => diskChanges.confirmSave(doc, text);
  window.addEventListener("disk-files-changed", () => void diskChanges.check());
  document.body.replaceChildren(
    parts.titleStrip.element,
    parts.tabBar.element,
    parts.messageBar.element,
    el("div", "workbench", [projectPanel.element, editorArea, diffPane.element, engineTools.grid.element, changesPanel.element]),
    terminals.element,
    parts.statusLine.element,
    ...features.overlays(),
    ...tools.overlays(),
  );

  window.editorCommand = (word) => registry.run(word);
  const session = attachSession(bridge, editorPage, newId, (text) => parts.messageBar.show("error", text));
  window.addEventListener("files-opened", () => void editorPage.openPending());
  window.addEventListener(
    "keydown",
    (event) => {
      if (menu.isOpen || shortcutsPanel.recording || terminals.ownsKey(event)) return;
      const menuWord = shortcutsPanel.commandForKey(event);
      const command = menuWord === null ? registry.forKey(event) : registry.get(menuWord);
      if (command === null) return;
      // Taken even when it does nothing here, so the engine's own meaning of the key never runs.
      event.preventDefault();
      event.stopPropagation();
      registry.run(command.word);
    },
    true,
  );
  // Escape the editor did not use (its search panel takes it first) dismisses the message.
  window.addEventListener("keydown", (event) => {
    if (event.key === "Escape" && !event.defaultPrevented) editorPage.dismissMessage();
  });
  // The engine's own menu (with its font and emoji items) never opens; the editor has its own.
  window.addEventListener("contextmenu", (event) => event.preventDefault());
  // A 'files-opened' sent before the page loaded is lost, but its files still wait natively.
  if (bridgeAvailable(host)) {
    void session.restore().then(() => editorPage.openPending());
    features.start();
    tools.start();
    shortcutsPanel.start();
    reportTitlebarDragRegion(bridge, window, () => parts.titleStrip.controlsEnd());
  } else editorPage.say(null, { kind: "warning", text: bridgeUnavailableText });
}

start();
