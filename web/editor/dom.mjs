// The element named by `tag` with `props` and `children`: how the editor's modules build their parts.
export function make(tag, props = {}, ...children) {
  const element = Object.assign(document.createElement(tag), props);
  element.append(...children);
  return element;
}

// A button of the editor's bar.
export function button(id, text, title, onclick) {
  return make("button", { type: "button", id, textContent: text, title, onclick });
}
