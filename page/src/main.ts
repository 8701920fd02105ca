// Entry point: builds the window's page and the functions the native side calls in it.

import { bridgeAvailable, type BridgeHost, makeBridge } from "./bridge";
import { commandForKey, runCommand } from "./commands";
import { DesktopFeatures } from "./desktop_features";
import { EditorHost } from "./editor_host";
import { EditorPage } from "./editor_page";
import { ChangesPanel } from "./changes/changes_panel";
import { DiffPane } from "./changes/diff_pane";
import { DiskChanges } from "./disk_changes/disk_changes";
import { EditorTools } from "./editor_tools";
import { ctrlClickLinks } from "./markdown/link_click";
import { bridgeUnavailableText } from "./messages";
import { ProjectPanel } from "./project_panel/project_panel";
import { el } from "./ui/dom";
import { MessageBar } from "./ui/message_bar";
import { StatusLine } from "./ui/status_line";
import { TabBar } from "./ui/tab_bar";
import { attachSession } from "./session/attach_session";
import { TerminalPanel } from "./terminal/terminal_panel";
import { reportTitlebarDragRegion } from "./title_drag";
import { TitleStrip } from "./ui/title_strip";
import { EngineTools } from "./tools_panel/engine_tools";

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

function start(): void {
  const host = window as unknown as BridgeHost;
  const bridge = makeBridge(host);
  const editorParent = el("main", "editor");
  // The views call back into the page, which is made right after them.
  let page: EditorPage | null = null;
  const parts = {
    titleStrip: new TitleStrip({ open: (encoding) => void page?.open(encoding), save: () => void page?.save(false) }),
    tabBar: new TabBar({
      activate: (id) => {
        diffPane.close();
        page?.activate(id);
      },
      close: (id) => page?.closeTab(id),
      add: () => page?.newDocument(),
    }),
    messageBar: new MessageBar(),
    statusLine: new StatusLine((wireName) => page?.chooseEncoding(wireName)),
  };
  let features: DesktopFeatures | null = null;
  const tools = new EditorTools({
    bridge,
    activeTab: () => page?.activeTab ?? null,
    message: (kind, text) => parts.messageBar.show(kind, text),
  });
  const editor = new EditorHost(editorParent, (docChanged) => page?.noteEditorChange(docChanged), [
    ctrlClickLinks((url) => features?.openLink(url)),
    ...tools.extensions(),
  ]);
  // The desktop features follow every document the status line is told about.
  const showDocument = parts.statusLine.showDocument.bind(parts.statusLine);
  parts.statusLine.showDocument = (path, encoding) => {
    showDocument(path, encoding);
    features?.documentShown();
  };
  const newId = idMaker();
  const editorPage = new EditorPage(bridge, editor, parts, newId);
  page = editorPage;
  features = new DesktopFeatures({
    bridge,
    activeTab: () => editorPage.activeTab,
    text: (id) => editor.text(id),
    message: (kind, text) => parts.messageBar.show(kind, text),
    titleStrip: parts.titleStrip.element,
  });
  parts.statusLine.element.append(...features.statusItems());
  const editorArea = features.editorArea(editorParent);
  const diffPane = new DiffPane(editorArea);
  parts.titleStrip.element.querySelector(".strip-actions")?.append(...tools.stripButtons());
  const projectPanel = new ProjectPanel({
    bridge,
    openRows: (reply) => editorPage.openRows(reply),
    openDocumentPaths: () => editorPage.openPaths,
    renamed: (oldPath, path, name, revision) => editorPage.noteRenamed(oldPath, path, name, revision),
    deleted: (path) => editorPage.noteDeleted(path),
    message: (kind, text, choices) => parts.messageBar.show(kind, text, choices),
    hideMessage: () => parts.messageBar.hide(),
    projectChanged: (name) => parts.titleStrip.setProject(name),
  });
  editorPage.folderOpener = (paths) => void projectPanel.openFolders(paths);
  const terminals = new TerminalPanel({
    bridge,
    activePath: () => editorPage.activeTab?.path ?? null,
    message: (kind, text) => parts.messageBar.show(kind, text),
  });
  const engineTools = new EngineTools({
    bridge,
    page: editorPage,
    editor,
    editorElement: editorArea,
    message: (kind, text) => parts.messageBar.show(kind, text),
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

  const commands = editorPage.commands;
  window.editorCommand = (word) => runCommand(word, commands);
  const session = attachSession(bridge, editorPage, newId, (text) => parts.messageBar.show("error", text));
  window.addEventListener("files-opened", () => void editorPage.openPending());
  window.addEventListener(
    "keydown",
    (event) => {
      if (terminals.ownsKey(event)) return;
      const command = commandForKey(event);
      if (command === null) return;
      event.preventDefault();
      event.stopPropagation();
      runCommand(command, commands);
    },
    true,
  );
  // Escape the editor did not use (its search panel takes it first) dismisses the message bar.
  window.addEventListener("keydown", (event) => {
    if (event.key === "Escape" && !event.defaultPrevented) parts.messageBar.hide();
  });
  // A 'files-opened' sent before the page loaded is lost, but its files still wait natively.
  if (bridgeAvailable(host)) {
    void session.restore().then(() => editorPage.openPending());
    features.start();
    tools.start();
    reportTitlebarDragRegion(bridge, window, () => parts.titleStrip.controlsEnd());
  } else parts.messageBar.show("warning", bridgeUnavailableText);
}

start();
