// Prompt answers that must be a whole number written in digits.

/** The answer's number when it is digits from `min` to `max`; otherwise fails with `refusal`. */
export function wholeAnswer(answer: string, min: number, max: number, refusal: string): number {
  const text = answer.trim();
  const value = /^\d+$/.test(text) ? Number(text) : NaN;
  if (!(value >= min && value <= max)) throw refusal;
  return value;
}
