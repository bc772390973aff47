// The host program's bundle, built by the page's build as one text.
declare module "virtual:editor-script-host" {
  const program: string;
  export default program;
}
