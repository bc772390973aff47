// The part of js-beautify's interface the code formatter calls.
declare module "js-beautify" {
  type Beautify = (source: string, options?: Record<string, unknown>) => string;
  const beautify: { js: Beautify; css: Beautify; html: Beautify };
  export default beautify;
}
