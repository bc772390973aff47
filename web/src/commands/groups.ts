// The command groups in registry order; this order decides the order of the
// command list, the shortcut editor and key conflicts.

export const groupOrder = [
  "File", "Edit", "Search", "View", "Advanced", "Project", "Window", "Column", "Format", "Macro", "Settings", "Help",
  "Menu access",
] as const;
