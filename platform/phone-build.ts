// placeholder until merge
export const isPhoneBuild = import.meta.env.MODE === 'phone';
