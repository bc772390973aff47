// The window's workspace folder and open project, and the generation every
// change of them counts: an answer that arrives after a newer generation
// started is dropped.

import { point } from "../contributions";
import type { ProjectData } from "./project";

export interface OpenProject {
  path: string;
  stamp: string;
  data: ProjectData;
  saving: boolean;
}

export const place = {
  root: undefined as string | undefined,
  project: undefined as OpenProject | undefined,
  generation: 0,
};

/** Starts a new generation and answers it. */
export function nextGeneration(): number {
  return ++place.generation;
}

export function isCurrent(generation: number): boolean {
  return place.generation === generation;
}

/** The workspace folder was closed. */
export const workspaceClosed = point<() => void>("workspace closed");
