// The peers of the editor's Find and Replace, bundled and run on the same
// page as the program: the raw RegExp floor, the library's own findNext and
// a bare state update of the same edits, and the program's engine alone.
import { findNext, search, SearchQuery, setSearchQuery } from "@codemirror/search";
import { EditorState } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { Searcher } from "../web/src/search/engine";

const now = () => performance.now();

function time(runs: number, body: () => unknown): number[] {
  const out: number[] = [];
  for (let i = 0; i < runs; i++) {
    const t0 = now();
    body();
    out.push(now() - t0);
  }
  return out;
}

const peers = {
  /** RegExp.exec from 0 on a flat string (made once), and with the string made each run. */
  execFloor(text: string, pattern: string, runs: number) {
    const state = EditorState.create({ doc: text });
    const flat = state.doc.toString();
    const re = new RegExp(pattern, "gmu");
    const first = () => {
      re.lastIndex = 0;
      return re.exec(flat)?.index;
    };
    const withString = () => {
      re.lastIndex = 0;
      return re.exec(state.doc.toString())?.index;
    };
    return { at: first(), exec: time(runs, first), toStringAndExec: time(runs, withString) };
  },

  /** The library's findNext on a view of its own, caret at 0 each run. */
  libraryFindNext(text: string, pattern: string, runs: number) {
    const parent = document.createElement("div");
    parent.style.cssText = "position:fixed;left:-5000px;top:0;width:800px;height:400px;overflow:auto";
    document.body.append(parent);
    const view = new EditorView({ state: EditorState.create({ doc: text, extensions: [search()] }), parent });
    view.dispatch({ effects: setSearchQuery.of(new SearchQuery({ search: pattern })) });
    const times = time(runs, () => {
      view.dispatch({ selection: { anchor: 0 } });
      findNext(view);
    });
    const at = view.state.selection.main.from;
    view.destroy();
    parent.remove();
    return { at, times };
  },

  /** The program's engine alone: the next match from 0 (flat text cached after the first run). */
  engineNext(text: string, pattern: string, runs: number) {
    const state = EditorState.create({ doc: text });
    const query = new SearchQuery({ search: pattern });
    const times = time(runs, () => Searcher.create(state, query)!.next(0));
    return { at: Searcher.create(state, query)!.next(0)?.from, times };
  },

  /** The raw exec loop counting every match. */
  execCount(text: string, pattern: string, runs: number) {
    const flat = EditorState.create({ doc: text }).doc.toString();
    const re = new RegExp(pattern, "gmu");
    let n = 0;
    const count = () => {
      n = 0;
      re.lastIndex = 0;
      while (re.exec(flat)) n++;
    };
    return { times: time(runs, count), count: (count(), n) };
  },

  /** A bare state update applying the same replacement edits. */
  bareUpdate(text: string, pattern: string, insert: string, runs: number) {
    const state = EditorState.create({ doc: text });
    const flat = state.doc.toString();
    const re = new RegExp(pattern, "gmu");
    const changes: { from: number; to: number; insert: string }[] = [];
    for (let m = re.exec(flat); m; m = re.exec(flat)) changes.push({ from: m.index, to: m.index + m[0].length, insert });
    let length = 0;
    const times = time(runs, () => (length = state.update({ changes }).state.doc.length));
    return { times, edits: changes.length, length };
  },
};

(window as unknown as { __bqPeers: typeof peers }).__bqPeers = peers;
