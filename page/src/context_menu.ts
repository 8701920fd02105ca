// The editor's own right-click menu, made from command words of the registry.

import type { CommandRegistry } from "./commands";
import type { MenuEntry } from "./ui/popup_menu";

export function contextMenuEntries(registry: CommandRegistry, words: readonly (string | null)[]): MenuEntry[] {
  const entries: MenuEntry[] = [];
  for (const word of words) {
    if (word === null) {
      if (entries.length > 0 && entries[entries.length - 1] !== "separator") entries.push("separator");
      continue;
    }
    const command = registry.get(word);
    if (!command) continue;
    entries.push({
      label: command.label,
      shortcut: registry.shortcut(word),
      disabled: command.enabled ? !command.enabled() : false,
      ...(command.checked ? { checked: command.checked() } : {}),
      run: () => registry.run(word),
    });
  }
  while (entries[entries.length - 1] === "separator") entries.pop();
  return entries;
}
