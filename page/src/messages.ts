// Sentences the page itself shows. Refusals from the native side are shown as they come.

export const bridgeUnavailableText =
  "This page is not running inside Glyphwick++, so files cannot be opened or saved.";

// The native side's answer to an action it does not serve.
export const unknownActionText = "Unknown action";


export function openFailedText(name: string, error: string): string {
  return name ? `${name}: ${error}` : error;
}

export function imageNotEditableText(name: string): string {
  return `${name} is an image and cannot be edited as text.`;
}

export function overwroteText(name: string): string {
  return `${name} had changed on disk since it was opened. Your version was saved over those changes.`;
}

export function unsavedChangesText(name: string): string {
  return `${name} has unsaved changes. Save them before closing?`;
}


// As the native side says it of a part it does not have.
export const textPartMissingText = "Part of the document\u2019s text went missing on its way. Try again.";
// The native side's answer to a save named by the window session's text that no longer fits.
export const sessionTextUnknownText = "The text to save is not the one the window session holds.";

export function openingText(name: string, percent: number): string {
  return `Opening ${name}\u2026 ${percent}%`;
}

export function savingText(name: string, percent: number | null): string {
  return percent === null ? `Saving ${name}\u2026` : `Saving ${name}\u2026 ${percent}%`;
}

export const openingFilesText = "Opening\u2026";

export function lineTooLongText(name: string): string {
  return `${name} has a line too long to show (over a million characters). Open it in a tool made for such data.`;
}

export function gridOnlyText(name: string): string {
  return `${name} is too long to edit as text, so it is shown as a grid only: edit its cells there.`;
}

export function deletedOpenText(name: string): string {
  return `${name} was moved to the Trash. Its tab stays open until you close it.`;
}
