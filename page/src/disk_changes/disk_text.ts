// Sentences about files that another program changed.

export function changedOnDiskText(name: string): string {
  return `${name} changed on disk`;
}

export function deletedOnDiskText(name: string): string {
  return `${name} was deleted or moved`;
}

export function changedBeforeSaveText(name: string): string {
  return `${name} changed on disk since it was opened. Save your version over it?`;
}

export const onDiskLabel = "On disk";
export const yoursLabel = "Your version";
