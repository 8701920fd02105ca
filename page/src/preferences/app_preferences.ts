// The application-wide preferences as the native side keeps them, and what the page makes of them.

import type { Bridge } from "../bridge";

export const motionModes = ["system", "on", "off"] as const;
export type MotionMode = (typeof motionModes)[number];

export interface AppIconChoice {
  id: string;
  label: string;
  image: string; // relative to index.html
}

// The order is the native side's; "notebook" is the default and the fallback.
export const appIcons: readonly AppIconChoice[] = [
  { id: "notebook", label: "Notebook", image: "dock-notebook.png" },
  ...[
    ["grimble-full", "Grimble"],
    ["vessa-book", "Vessa with a Book"],
    ["orrim-chair", "Orrim in a Chair"],
    ["grimble-apple", "Grimble with an Apple"],
    ["devil-apple", "Devil Apple"],
    ["vessa-red-eyes", "Vessa, Red Eyes"],
    ["vessa-grimble", "Vessa and Grimble"],
    ["vessa-writing", "Vessa Writing"],
    ["orrim-tea", "Orrim with Tea"],
  ].map(([id, label]) => ({ id, label, image: `app-icons/${id}.png` })),
];

export const opacityRange = { min: 70, max: 100 } as const;

export interface AppPreferences {
  icon: string;
  motion: MotionMode;
  terminalOpacity: number;
}

// The events another window's change fires here.
export const preferenceEvents = [
  "character-motion-preference-changed",
  "terminal-opacity-changed",
  "app-icon-preference-changed",
] as const;

export function isMotionMode(value: unknown): value is MotionMode {
  return typeof value === "string" && (motionModes as readonly string[]).includes(value);
}

// "System" follows the desktop's reduced-motion setting.
export function motionAllowed(mode: MotionMode, prefersReducedMotion: boolean): boolean {
  return mode === "on" || (mode === "system" && !prefersReducedMotion);
}

export class PreferenceStore {
  constructor(private readonly bridge: Bridge) {}

  async load(): Promise<AppPreferences> {
    const [icon, motion, opacity] = await Promise.all([
      this.bridge({ action: "appIconPreference" }),
      this.bridge({ action: "characterMotionPreference" }),
      this.bridge({ action: "terminalOpacity" }),
    ]);
    return {
      icon: typeof icon === "string" ? icon : "notebook",
      motion: isMotionMode(motion) ? motion : "system",
      terminalOpacity: typeof opacity === "number" ? opacity : 75,
    };
  }

  // Each setter answers the value now in force; a refusal rejects with the native sentence.
  async setIcon(id: string): Promise<string> {
    return String(await this.bridge({ action: "appIconPreference", id }));
  }

  async setMotion(mode: MotionMode): Promise<MotionMode> {
    const reply = await this.bridge({ action: "characterMotionPreference", mode });
    return isMotionMode(reply) ? reply : mode;
  }

  async setTerminalOpacity(percent: number): Promise<number> {
    const reply = await this.bridge({ action: "terminalOpacity", percent });
    return typeof reply === "number" ? reply : percent;
  }
}
