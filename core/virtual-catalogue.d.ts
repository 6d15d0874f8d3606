// Made at build time from the chosen catalogue file (tools/catalogue-plugin.ts).
declare module 'virtual:catalogue' {
  const rows: unknown;
  export default rows;
}
