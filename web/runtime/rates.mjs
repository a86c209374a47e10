// The clock's terms shared by the page and the worker (kept in web/facts.json): the speeds a program
// may run at, and the fixed step of stepped and sought frames.
export { SPEEDS, STEP_MS as LINK_STEP_MS } from "../facts.mjs";
