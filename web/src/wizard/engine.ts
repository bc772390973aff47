// The settings wizard's engine: pages of questions, the answers, the review
// of what changes, and finishing (previews undone, changes applied in order).

export interface WizardChoice {
  value: string;
  label: string;
  detail?: string;
}

export interface WizardQuestion {
  id: string;
  label: string;
  detail?: string;
  choices: WizardChoice[];
  current(): string;
  apply(value: string): void | Promise<void>;
  preview?(value: string): void;
  /**
   * Taken when the wizard opens, for a question that previews: the returned
   * function puts back what was in effect then (used instead of previewing
   * the current value again when it restores more than the value).
   */
  keep?(): () => void;
}

export interface WizardPage {
  title: string;
  intro?: string;
  questions: WizardQuestion[];
  note?: string;
}

export interface WizardChange {
  question: WizardQuestion;
  choice: WizardChoice;
}

/** A page without questions is not shown. */
export const shownPages = (pages: readonly WizardPage[]) => pages.filter((page) => page.questions.length > 0);

export function stepLine(index: number, pages: readonly WizardPage[]): string {
  return `Step ${index + 1} of ${pages.length}`;
}

/** Every question's value when the wizard opens. */
export function startAnswers(pages: readonly WizardPage[]): Map<string, string> {
  const answers = new Map<string, string>();
  for (const page of pages) for (const question of page.questions) answers.set(question.id, question.current());
  return answers;
}

/** The questions whose answer is one of their choices and differs from the current value, in page order. */
export function changes(pages: readonly WizardPage[], answers: ReadonlyMap<string, string>): WizardChange[] {
  const list: WizardChange[] = [];
  for (const page of pages) {
    for (const question of page.questions) {
      const answer = answers.get(question.id);
      const choice = question.choices.find((c) => c.value === answer);
      if (choice && answer !== question.current()) list.push({ question, choice });
    }
  }
  return list;
}

export class WizardRun {
  readonly pages: WizardPage[];
  readonly answers: Map<string, string>;
  private readonly kept = new Map<string, () => void>();

  constructor(pages: readonly WizardPage[]) {
    this.pages = shownPages(pages);
    this.answers = startAnswers(this.pages);
    for (const page of this.pages) {
      for (const q of page.questions) if (q.preview && q.keep) this.kept.set(q.id, q.keep());
    }
  }

  choose(question: WizardQuestion, value: string): void {
    this.answers.set(question.id, value);
    question.preview?.(value);
  }

  changes(): WizardChange[] {
    return changes(this.pages, this.answers);
  }

  /** Undoes the previews of the questions not among `applied`; then applies `applied` in order. */
  async finish(applied: readonly WizardChange[]): Promise<void> {
    const changing = new Set(applied.map((c) => c.question));
    for (const page of this.pages) {
      for (const q of page.questions) {
        if (!q.preview || changing.has(q)) continue;
        const restore = this.kept.get(q.id);
        if (restore) restore();
        else q.preview(q.current());
      }
    }
    for (const change of applied) await change.question.apply(change.choice.value);
  }
}

export function savedText(count: number): string {
  return count === 1 ? "Saved 1 setting." : `Saved ${count} settings.`;
}
