// Entry point: builds the window's page and the functions the native side calls in it.

import "./stand_ins";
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
import { FolderToolsPanel } from "./folder_tools/folder_tools_panel";
import { DocumentExport } from "./export_split/document_export";
import { ctrlClickLinks } from "./markdown/link_click";
import { bridgeUnavailableText } from "./messages";
import { encodingEntries, indentationEntries, languageEntries, lineBreakEntries } from "./pickers";
import { ProjectPanel } from "./project_panel/project_panel";
import { RecentPanel } from "./recent/recent_panel";
import { ShortcutsPanel } from "./shortcuts/shortcuts_panel";
import { HistoryPanel } from "./local_history/history_panel";
import { LinkedNotesBar } from "./project_search/linked_notes";
import { SearchPanel } from "./project_search/search_panel";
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
import { SkyferryPanel } from "./skyferry/skyferry_panel";
import { WindowSettings } from "./window_settings";
import { pythonFormatCommand } from "./python/python_format";
import { quickCaptureCommand } from "./quick_capture";
import { inputRests } from "./idle_work";
import { isSourcePath } from "./typescript/source_paths";
import { partialProjectText, TypeScriptSupport } from "./typescript/typescript_support";
import { WorkerScripts } from "./workers/worker_scripts";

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
            { label: "Local History", shortcut: "Ctrl+Alt+H", run: () => void historyPanel?.open(id) },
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
  let historyPanel: HistoryPanel | null = null;
  let showLinkedNotes = () => {};
  const tools = new EditorTools({
    bridge,
    activeTab: () => page?.activeTab ?? null,
    message: (kind, text) => page?.say(null, { kind, text }),
  });
  const typeScriptScripts = new WorkerScripts(bridge);
  const partialProject = el("span", "status-partial-project", [partialProjectText]);
  partialProject.title = "The project is larger than TypeScript help reads: some of its files are left out.";
  partialProject.hidden = true;
  parts.statusLine.addItem("right", partialProject);
  // Opens a file (or shows its tab) with a stretch of one of its lines selected.
  const openPath = async (path: string) => editorPage.openRows(await bridge({ action: "openPaths", paths: [path] }));
  const openAt = async (path: string, line: number, column: number, length: number) => {
    await openPath(path);
    if (editorPage.activeTab?.path === path) editorHost.selectAt(line, column, length);
  };
  const typeScript = new TypeScriptSupport({
    bridge,
    start: () => typeScriptScripts.start("typeScriptWorker"),
    active: () => {
      const doc = page?.activeTab;
      return doc && editor ? { id: doc.id, path: doc.path, language: editor.shape().language } : null;
    },
    openTexts: () =>
      (page?.openTabs ?? []).flatMap((doc) =>
        doc.path !== null && isSourcePath(doc.path) ? [{ path: doc.path, text: () => editor?.editorState(doc.id)?.doc.toString() ?? "" }] : [],
      ),
    openAt,
    partial: (shown) => (partialProject.hidden = !shown),
    say: (text) => page?.say(null, { kind: "info", text }),
    inputRests: () => inputRests(),
  });
  const editorHost = new EditorHost(
    editorParent,
    {
      change: (docChanged) => page?.noteEditorChange(docChanged),
      contextMenu: (event) => menu.open(contextMenuEntries(registry, contextMenuWords), { x: event.clientX, y: event.clientY }),
    },
    [ctrlClickLinks((url) => features?.openLink(url)), ...tools.extensions([typeScript.completionSource]), ...typeScript.extensions()],
  );
  editor = editorHost;
  // The desktop features follow every document the status line is told about.
  const showDocument = parts.statusLine.showDocument.bind(parts.statusLine);
  let shownDocument = "";
  parts.statusLine.showDocument = (path, encoding) => {
    showDocument(path, encoding);
    features?.documentShown();
    typeScript.documentShown();
    // The linked notes follow the active document, not every keystroke in it.
    const shown = `${page?.activeTab?.id ?? ""}\n${path ?? ""}`;
    if (shown !== shownDocument) {
      shownDocument = shown;
      showLinkedNotes();
    }
  };
  const newId = idMaker();
  const editorPage = new EditorPage(bridge, editorHost, parts, newId);
  page = editorPage;
  tools.attach(editorHost, editorPage);
  features = new DesktopFeatures({
    bridge,
    activeTab: () => editorPage.activeTab,
    text: (id) => editorHost.text(id),
    textVersion: (id) => editorHost.editorState(id)?.doc ?? null,
    message: (kind, text) => editorPage.say(null, { kind, text }),
    titleStrip: parts.titleStrip,
  });
  for (const item of features.statusItems()) parts.statusLine.addItem("right", item);
  const editorArea = features.editorArea(editorParent);
  const diffPane = new DiffPane(editorArea);
  parts.titleStrip.addControl(...tools.stripButtons());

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
      placeImage: (src) => tools.placeImage(src),
    }),
  );

  const projectPanel = new ProjectPanel({
    bridge,
    openRows: (reply) => editorPage.openRows(reply),
    openDocuments: () =>
      editorPage.openTabs.flatMap((doc) => (doc.path === null ? [] : [{ path: doc.path, original: doc.original, encoding: doc.originalEncoding }])),
    renamed: (oldPath, path, name, revision) => editorPage.noteRenamed(oldPath, path, name, revision),
    deleted: (path) => editorPage.noteDeleted(path),
    message: (kind, text, choices) => editorPage.say(null, { kind, text, ...(choices ? { choices } : {}) }),
    hideMessage: () => editorPage.clearMessage(null),
    projectChanged: (name) => {
      parts.titleStrip.setProject(name);
      showLinkedNotes();
    },
    foldersOpened: (paths) => {
      for (const path of paths) recordRecent(path, "folder");
    },
  });
  editorPage.folderOpener = (paths) => void projectPanel.openFolders(paths);
  const folderTools = new FolderToolsPanel({
    bridge,
    projectRoots: () => projectPanel.projectRoots,
    openRows: (reply) => void editorPage.openRows(reply),
    deleted: (path) => editorPage.noteDeleted(path),
  });
  registry.add({ word: "folderTools", label: "Folder Tools\u2026", run: () => folderTools.open() });
  const folderButton = el("button", "strip-button", ["Folders"]);
  folderButton.type = "button";
  folderButton.title = "Folder Tools: duplicate files and folder compare";
  folderButton.addEventListener("click", () => folderTools.toggle());
  parts.titleStrip.addControl(folderButton);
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
  const skyferry = new SkyferryPanel(bridge);
  const quickCapture = quickCaptureCommand(bridge, (text) => editorPage.say(null, { kind: "error", text }));
  registry.add(quickCapture);
  const engineTools = new EngineTools({
    bridge,
    page: editorPage,
    editor: editorHost,
    editorElement: editorArea,
    message: (kind, text) => editorPage.say(null, { kind, text }),
    cards: { show: (id, cards) => tools.cards.show(id, cards, true), current: (id) => tools.cards.current(id) },
    moreEntries: [
      { label: "Skyferry CLI\u2026", run: () => skyferry.open() },
      { label: quickCapture.label, run: () => quickCapture.run() },
    ],
  });
  parts.titleStrip.addControl(engineTools.menu);
  const documentExport = new DocumentExport({
    bridge,
    activeTab: () => editorPage.activeTab,
    text: (id) => editorPage.textOf(id),
    selectionText: () => editorHost.selection().text,
    lockedOnDisk: (id) => engineTools.locked.isUnlocked(id),
    message: (kind, text, choices) => editorPage.say(null, { kind, text, ...(choices ? { choices } : {}) }),
  });
  parts.titleStrip.addControl(documentExport.menu);
  registry.add(...documentExport.commands());
  const diskChanges = new DiskChanges({
    bridge,
    documents: editorPage,
    say: (owner, message) => editorPage.say(owner, message),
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
    typeScript.refresh();
    changesPanel.refreshIfShown();
    showLinkedNotes();
  };
  window.addEventListener("focus", () => changesPanel.refreshIfShown());

  // Project search opens files at a match and reloads the clean tabs of files it rewrote.
  const searchPanel = new SearchPanel(bridge, {
    openAt,
    openDocument: (path) => {
      const doc = editorPage.openTabs.find((tab) => tab.path === path);
      return doc ? { modified: editorPage.isModified(doc), encoding: doc.encoding } : null;
    },
    reloadClean: async (paths) => {
      const clean = editorPage.openTabs.filter((doc) => doc.path !== null && paths.includes(doc.path) && !editorPage.isModified(doc));
      if (clean.length === 0) return;
      const rows = await bridge({ action: "openPaths", paths: clean.map((doc) => doc.path) }).catch(() => []);
      for (const row of Array.isArray(rows) ? rows : []) {
        const doc = clean.find((tab) => tab.path === row?.path);
        if (doc && typeof row.text === "string" && typeof row.revision === "string" && typeof row.encoding === "string")
          editorPage.reloadFromDisk(doc, {
            text: row.text,
            revision: row.revision,
            encoding: row.encoding,
            digest: typeof row.digest === "string" ? row.digest : null,
          });
      }
    },
    message: (kind, text) => editorPage.say(null, { kind, text }),
  });
  const history = new HistoryPanel({
    bridge,
    document: (id) => editorPage.openTabs.find((doc) => doc.id === id) ?? null,
    text: (id) => editorHost.text(id),
    restore: (id, text) => {
      editorPage.activate(id);
      editorHost.replaceRange(0, -1, text);
    },
    compare: (comparison) => diffPane.show(comparison),
    closeCompare: () => diffPane.close(),
    message: (kind, text) => editorPage.say(null, { kind, text }),
  });
  historyPanel = history;
  const linkedNotes = new LinkedNotesBar({
    bridge,
    openNotes: () =>
      editorPage.openTabs.flatMap((doc) =>
        doc.path !== null && /\.(md|markdown|txt|text)$/i.test(doc.name) ? [{ name: doc.name, path: doc.path, text: editorHost.text(doc.id) }] : [],
      ),
    open: (path) => void openPath(path),
  });
  showLinkedNotes = () => {
    const doc = editorPage.activeTab;
    void linkedNotes.show(doc ? { name: doc.name, path: doc.path, text: () => editorHost.text(doc.id) } : null);
  };
  registry.add(
    pythonFormatCommand({
      bridge,
      active: () => {
        const doc = editorPage.activeTab;
        return doc ? { id: doc.id, language: editorHost.shape().language } : null;
      },
      text: (id) => editorHost.editorState(id)?.doc.toString() ?? "",
      cursor: (id) => editorHost.editorState(id)?.selection.main ?? null,
      apply: (id, change, anchor, head) => editorHost.updateTab(id, { changes: change, selection: { anchor, head }, userEvent: "input.format" }),
      goToLine: (id, line) => {
        editorPage.activate(id);
        editorHost.goToLine(line);
      },
      say: (id, message) => editorPage.say(id, message),
      clear: (id) => editorPage.clearMessage(id),
    }),
    {
      word: "goToDefinition",
      label: "Go to Definition",
      keys: ["F12"],
      enabled: () => typeScript.available,
      run: () => typeScript.goToDefinition(),
    },
    { word: "projectSearch", label: "Search in Project\u2026", keys: ["Ctrl+Shift+F"], run: () => searchPanel.show(false) },
    { word: "projectReplace", label: "Replace in Project\u2026", keys: ["Ctrl+Shift+H"], run: () => searchPanel.show(true) },
    {
      word: "localHistory",
      label: "Local History",
      keys: ["Ctrl+Alt+H"],
      run: () => {
        const doc = editorPage.activeTab;
        if (doc) void history.open(doc.id);
      },
    },
  );
  editorPage.confirmSave = (doc, text) => diskChanges.confirmSave(doc, text);
  window.addEventListener("disk-files-changed", () => {
    void diskChanges.check();
    typeScript.refresh();
  });
  document.body.replaceChildren(
    parts.titleStrip.element,
    parts.tabBar.element,
    parts.messageBar.element,
    el("div", "workbench", [
      projectPanel.element,
      searchPanel.element,
      editorArea,
      diffPane.element,
      engineTools.grid.element,
      history.element,
      changesPanel.element,
    ]),
    linkedNotes.element,
    terminals.element,
    parts.statusLine.element,
    ...features.overlays(),
    ...tools.overlays(),
    skyferry.element,
    folderTools.element,
  );

  window.editorCommand = (word) => registry.run(word);
  const session = attachSession(bridge, editorPage, settings, newId, (text) => parts.messageBar.show("error", text));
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
    parts.titleStrip.laidOut = reportTitlebarDragRegion(bridge, window, () => parts.titleStrip.controlsEnd());
  } else editorPage.say(null, { kind: "warning", text: bridgeUnavailableText });
}

start();
