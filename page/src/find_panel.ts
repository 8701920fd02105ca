// The find and replace bar: the search, the replacement, case, word and pattern toggles and the
// count of matches ("3 of 12"). It drives the editor's own search state.

import {
  closeSearchPanel,
  findNext,
  findPrevious,
  getSearchQuery,
  openSearchPanel,
  replaceAll,
  replaceNext,
  SearchQuery,
  setSearchQuery,
} from "@codemirror/search";
import type { EditorState } from "@codemirror/state";
import type { EditorView, Panel, ViewUpdate } from "@codemirror/view";

// Counting stops here: beyond it the number tells the user nothing more.
export const countLimit = 10_000;
// A count of a large document waits until typing pauses.
const recountDelayMs = 120;

export interface MatchCount {
  total: number;
  // 1-based index of the match the selection is on; 0 when none.
  current: number;
  capped: boolean;
}

export function countMatches(state: EditorState, query: SearchQuery): MatchCount {
  const main = state.selection.main;
  let total = 0;
  let current = 0;
  const cursor = query.getCursor(state);
  for (let step = cursor.next(); !step.done; step = cursor.next()) {
    total += 1;
    if (step.value.from === main.from && step.value.to === main.to) current = total;
    if (total >= countLimit) return { total, current, capped: true };
  }
  return { total, current, capped: false };
}

export function countText(query: SearchQuery, count: MatchCount | null): string {
  if (query.search === "") return "";
  if (!query.valid) return "Invalid pattern";
  if (count === null) return "";
  if (count.total === 0) return "No results";
  const total = count.capped ? `${count.total}+` : String(count.total);
  return count.current > 0 ? `${count.current} of ${total}` : `${total} found`;
}

function input(name: string, placeholder: string): HTMLInputElement {
  const field = document.createElement("input");
  field.className = "cm-textfield";
  field.name = name;
  field.placeholder = placeholder;
  field.setAttribute("aria-label", placeholder);
  field.spellcheck = false;
  return field;
}

function button(className: string, text: string, title: string, run: () => void): HTMLButtonElement {
  const node = document.createElement("button");
  node.type = "button";
  node.className = `cm-button ${className}`;
  node.textContent = text;
  node.title = title;
  node.setAttribute("aria-label", title);
  node.addEventListener("click", run);
  return node;
}

export function createFindPanel(view: EditorView): Panel {
  const search = input("search", "Find");
  search.setAttribute("main-field", "true");
  const replace = input("replace", "Replace");
  const count = document.createElement("span");
  count.className = "find-count";
  count.setAttribute("aria-live", "polite");
  const toggles = {
    caseSensitive: button("find-toggle", "Aa", "Match case", () => flip("caseSensitive")),
    wholeWord: button("find-toggle", "W", "Whole word", () => flip("wholeWord")),
    regexp: button("find-toggle", ".*", "Regular expression", () => flip("regexp")),
  };
  let query = getSearchQuery(view.state);
  let timer: ReturnType<typeof setTimeout> | null = null;

  const commit = () => {
    const next = new SearchQuery({
      search: search.value,
      replace: replace.value,
      caseSensitive: toggles.caseSensitive.getAttribute("aria-pressed") === "true",
      wholeWord: toggles.wholeWord.getAttribute("aria-pressed") === "true",
      regexp: toggles.regexp.getAttribute("aria-pressed") === "true",
    });
    if (!next.eq(query)) view.dispatch({ effects: setSearchQuery.of(next) });
  };
  const flip = (name: keyof typeof toggles) => {
    const node = toggles[name];
    node.setAttribute("aria-pressed", String(node.getAttribute("aria-pressed") !== "true"));
    commit();
  };
  const showQuery = (q: SearchQuery) => {
    query = q;
    if (search.value !== q.search) search.value = q.search;
    if (replace.value !== q.replace) replace.value = q.replace;
    toggles.caseSensitive.setAttribute("aria-pressed", String(q.caseSensitive));
    toggles.wholeWord.setAttribute("aria-pressed", String(q.wholeWord));
    toggles.regexp.setAttribute("aria-pressed", String(q.regexp));
  };
  const recount = () => {
    timer = null;
    const counted = query.valid && query.search !== "" ? countMatches(view.state, query) : null;
    count.textContent = countText(query, counted);
    count.classList.toggle("none", counted !== null && counted.total === 0);
  };
  const scheduleCount = (soon: boolean) => {
    if (timer !== null) clearTimeout(timer);
    if (soon) recount();
    else timer = setTimeout(recount, recountDelayMs);
  };

  search.addEventListener("input", commit);
  replace.addEventListener("input", commit);
  const keys = (event: KeyboardEvent) => {
    if (event.key === "Enter") {
      event.preventDefault();
      if (event.target === replace && !event.shiftKey) replaceNext(view);
      else (event.shiftKey ? findPrevious : findNext)(view);
    } else if (event.key === "Escape") {
      event.preventDefault();
      closeSearchPanel(view);
      view.focus();
    }
  };
  search.addEventListener("keydown", keys);
  replace.addEventListener("keydown", keys);

  const dom = document.createElement("div");
  dom.className = "find-panel";
  dom.setAttribute("role", "search");
  const findRow = document.createElement("div");
  findRow.className = "find-row";
  findRow.append(
    search,
    toggles.caseSensitive,
    toggles.wholeWord,
    toggles.regexp,
    count,
    button("find-previous", "\u2191", "Previous match (Shift+Enter)", () => findPrevious(view)),
    button("find-next", "\u2193", "Next match (Enter)", () => findNext(view)),
    button("find-close", "\u00D7", "Close (Escape)", () => {
      closeSearchPanel(view);
      view.focus();
    }),
  );
  const replaceRow = document.createElement("div");
  replaceRow.className = "find-row";
  replaceRow.append(
    replace,
    button("find-replace", "Replace", "Replace this match", () => replaceNext(view)),
    button("find-replace-all", "Replace All", "Replace every match", () => replaceAll(view)),
  );
  dom.append(findRow, replaceRow);
  showQuery(query);

  return {
    dom,
    top: true,
    // Opened by its key, the bar takes the keys typed next.
    mount: () => {
      search.select();
      scheduleCount(true);
    },
    update: (update: ViewUpdate) => {
      const next = getSearchQuery(update.state);
      const queryChanged = !next.eq(query);
      if (queryChanged) showQuery(next);
      if (queryChanged || update.selectionSet) scheduleCount(update.state.doc.length < 1_000_000 || !update.docChanged);
      else if (update.docChanged) scheduleCount(false);
    },
    destroy: () => {
      if (timer !== null) clearTimeout(timer);
    },
  };
}

// Opens the bar with the cursor in the replacement field.
export function openReplace(view: EditorView): void {
  openSearchPanel(view);
  const field = view.dom.querySelector<HTMLInputElement>(".find-panel [name=replace]");
  field?.focus();
  field?.select();
}
