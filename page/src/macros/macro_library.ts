// The macro library every window shares, kept by the native side.

import type { Bridge } from "../bridge";
import { readMacroList, type SavedMacro } from "./macro_model";

export const macrosChangedEvent = "named-macros-changed";

export class MacroLibrary {
  constructor(private readonly bridge: Bridge) {}

  async load(): Promise<SavedMacro[]> {
    return readMacroList(await this.bridge({ action: "namedMacros" }));
  }

  async save(macro: SavedMacro): Promise<SavedMacro[]> {
    return readMacroList(await this.bridge({ action: "saveNamedMacro", macro }));
  }

  async remove(id: string): Promise<SavedMacro[]> {
    return readMacroList(await this.bridge({ action: "deleteNamedMacro", id }));
  }
}
