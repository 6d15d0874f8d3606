// The phone build (`vite build --mode phone`) keeps its data in the browser and runs offline;
// the desktop build talks to the host. Known at build time, so the other build's code drops out.
export const isPhoneBuild = import.meta.env.MODE === 'phone';
