// The Column menu's tools, Edit › Selection and Edit › Insert rows.

import type { RowProvider } from "../menus/model";

export const columnToolRows: Record<string, RowProvider> = {};
export const selectionRows: Record<string, RowProvider> = {};
export const insertRows: Record<string, RowProvider> = {};
