// The switched editor features: one Compartment each, carried by every text
// state and reconfigured in every tab's states when the mode or a setting
// changes. Per-tab features (wrap, indentation) follow the tab's own record.

import { type Extension, Compartment, type EditorState, type StateEffect } from "@codemirror/state";
import type { EditorView } from "@codemirror/view";
import { contributions } from "../contributions";
import { editorExtensions } from "../editor/setup";
import type { Tab } from "../tabs/tab";
import { win } from "../tabs/window";
import { featureInEffect, type EditorMode, type FeatureKind } from "./modes";

interface SwitchedFeature {
  name: string;
  compartment: Compartment;
  kind: FeatureKind;
  /** Whether its own setting is on; undefined means the feature has none and is on. */
  own: () => boolean;
  extension: Extension;
}

const off: Extension = [];
const switched: SwitchedFeature[] = [];
let modeNow: () => EditorMode = () => "normal";

/** The mode the features follow; the view options give it at install. */
export function followMode(mode: () => EditorMode): void {
  modeNow = mode;
}

/**
 * A code feature switched by the mode rule: on when its own setting (read by
 * `own`) or the mode says so. Later features join the same way.
 */
export function codeFeature(name: string, own: () => boolean, extension: Extension, kind: FeatureKind = "code"): void {
  const compartment = new Compartment();
  contributions.claim(compartment);
  switched.push({ name, compartment, kind, own, extension });
  refreshStateExtensions();
}

function wanted(feature: SwitchedFeature): Extension {
  return featureInEffect(feature.kind, modeNow(), feature.own()) ? feature.extension : off;
}

// Per-tab features: a function of the tab gives the extension; equal keys share one value.
interface TabFeature {
  compartment: Compartment;
  build: (tab: Tab) => { key: string; make: () => Extension };
  made: Map<string, Extension>;
}

const perTab: TabFeature[] = [];

export function tabFeature(build: TabFeature["build"]): void {
  const compartment = new Compartment();
  contributions.claim(compartment);
  perTab.push({ compartment, build, made: new Map() });
  refreshStateExtensions();
}

function tabValue(feature: TabFeature, tab: Tab): Extension {
  const { key, make } = feature.build(tab);
  let value = feature.made.get(key);
  if (!value) {
    value = make();
    feature.made.set(key, value);
  }
  return value;
}

let removeGiven: (() => void) | undefined;

/** New states carry the features as they are now. */
function refreshStateExtensions(): void {
  removeGiven?.();
  const given: Extension[] = switched.map((f) => f.compartment.of(wanted(f)));
  for (const f of perTab) given.push(f.compartment.of(off));
  removeGiven = contributions.add(editorExtensions, given);
}

function globalEffects(state: EditorState): StateEffect<unknown>[] {
  const effects: StateEffect<unknown>[] = [];
  for (const f of switched) {
    const value = wanted(f);
    if (f.compartment.get(state) !== value) effects.push(f.compartment.reconfigure(value));
  }
  return effects;
}

function tabEffects(tab: Tab, state: EditorState): StateEffect<unknown>[] {
  const effects: StateEffect<unknown>[] = [];
  for (const f of perTab) {
    const value = tabValue(f, tab);
    if (f.compartment.get(state) !== value) effects.push(f.compartment.reconfigure(value));
  }
  return effects;
}

/** After a change of the mode or a feature's setting: every tab's states follow. */
export function applyFeatures(): void {
  refreshStateExtensions();
  applyTabFeatures();
}

function updated(tab: Tab, state: EditorState): EditorState {
  const effects = [...globalEffects(state), ...tabEffects(tab, state)];
  return effects.length > 0 ? state.update({ effects }).state : state;
}

/** After a change of a tab's wrap or indentation (all tabs without an argument). */
export function applyTabFeatures(only?: Tab): void {
  for (const tab of win.tabs) {
    if (!tab.state || (only && tab !== only)) continue;
    if (tab === win.shown && win.panes.length > 0) {
      syncPanes(tab, win.panes);
      continue;
    }
    tab.state = updated(tab, tab.state);
    if (tab.splitPanes) {
      const [a, b] = tab.splitPanes.states;
      tab.splitPanes.states = [updated(tab, a), updated(tab, b)];
    }
  }
}

/** The shown panes carry the tab's features (after every render: new states start without them). */
export function syncPanes(tab: Tab, panes: readonly EditorView[]): void {
  for (const pane of panes) {
    const effects = [...globalEffects(pane.state), ...tabEffects(tab, pane.state)];
    if (effects.length > 0) pane.dispatch({ effects });
  }
}
