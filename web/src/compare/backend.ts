// The backend's compare and copy commands as the dialogs call them.

import { invoke } from "../shell/bridge";

export interface BinaryComparison {
  leftSize: number;
  rightSize: number;
  difference: number | null;
  leftByte: number | null;
  rightByte: number | null;
}

export type ComparisonStatus = "same" | "different" | "leftOnly" | "rightOnly" | "typeMismatch" | "unavailable";

export interface ComparisonSide {
  path: string;
  size: number | null;
  stamp: string | null;
  kind: "file" | "directory" | "other";
}

export interface ComparisonRow {
  relative: string;
  status: ComparisonStatus;
  left: ComparisonSide | null;
  right: ComparisonSide | null;
  issue: string | null;
}

export interface FolderComparison {
  rows: ComparisonRow[];
  truncated: boolean;
}

export interface FolderOptions {
  recursive: boolean;
  include: string;
  exclude: string;
  excludeDirectories: string;
  method: "contents" | "metadata";
}

export interface CopyItem {
  relative: string;
  rightward: boolean;
  sourceStamp: string;
  destinationStamp: string | null;
}

export interface CopyOutcome {
  relative: string;
  issue: string | null;
}

export const compareBinary = (left: string, right: string) => invoke<BinaryComparison>("compare_binary", { left, right });

export const compareFolders = (left: string, right: string, options: FolderOptions, requestId: string) =>
  invoke<FolderComparison>("compare_folders", { left, right, options, requestId });

export const cancelRequest = (requestId: string) => invoke<null>("cancel_workspace_search", { requestId });

export const copyFolderFiles = (left: string, right: string, items: CopyItem[]) =>
  invoke<CopyOutcome[]>("copy_folder_files", { left, right, items });
