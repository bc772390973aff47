/** The value `record` holds under `key` itself; never one its prototype lends ("constructor", "__proto__"). */
export const ownValue = <T>(record: Readonly<Record<string, T>>, key: string): T | undefined =>
  Object.hasOwn(record, key) ? record[key] : undefined;
