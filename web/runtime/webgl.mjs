// The layer's WebGL backend as the module's imports ("webgl"): each backend entry (the list in
// portable-gl/backend.h) is one call on the canvas's WebGL 1 context, with GL's numbered objects
// kept in tables of WebGL objects.

// The entries WebGL takes as the layer gives them, numbers for numbers.
const PASSED_ON = ["enable", "disable", "blendFunc", "depthFunc", "viewport", "clearColor", "pixelStorei", "getError",
  "cullFace", "frontFace", "scissor", "lineWidth", "enableVertexAttribArray", "texParameteri"];
const GL_INFO_LOG_LENGTH = 0x8b84;  // asked of WebGL as the log itself
const GL_RGB = 0x1907;

// The imports. `skipping()` tells whether the frame being drawn will never be shown (frames on the
// way to a link's frame): its clears, uploads and draws are dropped, its state changes kept.
//
// Compiled shaders and linked programs are kept by their sources (and a program's attribute
// bindings), for as long as the context lives: an instance put back to a snapshot makes its
// programs again, and gets the ones it had at once rather than compiled anew.
export function webglImports(memory, context, skipping) {
  const objects = [null];  // GL names -> WebGL shaders, programs, buffers and textures (0 is none)
  const locations = [null];  // uniform location numbers -> WebGLUniformLocation
  const pending = new Map();   // a shader not yet compiled -> its type and source
  const compiled = new Map();  // type and source -> the compiled shader
  const linking = new Map();   // a program not yet linked -> its shaders and attribute bindings
  const linked = new Map();    // shaders and bindings -> the linked program
  const kept = new Set();      // the shaders and programs of those two maps
  const linkingOf = (program) => {
    if (!linking.has(program)) linking.set(program, { shaders: [], bindings: [] });
    return linking.get(program);
  };
  const idOf = new Map();  // a kept shader -> a number, for the programs' keys
  const shaderId = (shader) => {
    if (!idOf.has(shader)) idOf.set(shader, idOf.size + 1);
    return idOf.get(shader);
  };
  const gl = () => context.gl;
  const bytes = () => new Uint8Array(memory().buffer);
  const view = () => new DataView(memory().buffer);
  const text = (pointer, length) => new TextDecoder().decode(bytes().subarray(pointer, pointer + length));
  const cString = (pointer) => {
    const all = bytes();
    let end = pointer;
    while (all[end] !== 0) end++;
    return text(pointer, end - pointer);
  };
  const name = (object) => (objects.push(object), objects.length - 1);
  const writeLog = (log, size, lengthOut, out) => {
    const encoded = new TextEncoder().encode(log ?? "").subarray(0, Math.max(size - 1, 0));
    if (size > 0) {
      bytes().set(encoded, out);
      bytes()[out + encoded.length] = 0;
    }
    if (lengthOut) view().setInt32(lengthOut, encoded.length, true);
  };
  const parameterInto = (value, out) => view().setInt32(out, typeof value === "boolean" ? Number(value) : value, true);
  // getShaderiv and getProgramiv, from WebGL's parameter and log of that kind of object.
  const parameterOf = (parameter, infoLog) => (object, pname, out) => parameterInto(pname === GL_INFO_LOG_LENGTH
    ? (gl()[infoLog](objects[object]) ?? "").length + 1 : gl()[parameter](objects[object], pname), out);
  // genBuffers and genTextures: `n` new objects, their names written at `out`.
  const namesOf = (create) => (n, out) => {
    for (let i = 0; i < n; i++) view().setUint32(out + 4 * i, name(gl()[create]()), true);
  };

  return {
    ...Object.fromEntries(PASSED_ON.map((call) => [call, (...args) => gl()[call](...args)])),
    clearDepthf: (depth) => gl().clearDepth(depth),
    clear: (mask) => skipping() || gl().clear(mask),
    depthMask: (flag) => gl().depthMask(Boolean(flag)),
    flush: () => skipping() || gl().flush(),
    finish: () => skipping() || gl().finish(),
    getIntegerv: (pname, out) => {
      const value = gl().getParameter(pname);
      const values = typeof value === "number" ? [value] : Array.from(value ?? [0]);
      values.forEach((v, i) => view().setInt32(out + 4 * i, v, true));
    },
    getString: (pname, out, size) => writeLog(String(gl().getParameter(pname) ?? ""), size, 0, out),

    createShader: (type) => {
      const shader = gl().createShader(type);
      pending.set(shader, { type, source: "" });
      return name(shader);
    },
    shaderSource: (shader, count, sources, lengths) => {
      let source = "";
      for (let i = 0; i < count; i++) {
        const pointer = view().getUint32(sources + 4 * i, true);
        const length = lengths ? view().getInt32(lengths + 4 * i, true) : -1;
        source += length < 0 ? cString(pointer) : text(pointer, length);
      }
      gl().shaderSource(objects[shader], source);
      if (pending.has(objects[shader])) pending.get(objects[shader]).source = source;
    },
    compileShader: (shader) => {
      const fresh = objects[shader];
      const known = pending.get(fresh);
      pending.delete(fresh);
      const key = known && `${known.type}\n${known.source}`;
      if (key && compiled.has(key)) {
        gl().deleteShader(fresh);
        objects[shader] = compiled.get(key);
        return;
      }
      gl().compileShader(fresh);
      if (key && gl().getShaderParameter(fresh, gl().COMPILE_STATUS)) {
        compiled.set(key, fresh);
        kept.add(fresh);
      }
    },
    getShaderiv: parameterOf("getShaderParameter", "getShaderInfoLog"),
    getShaderInfoLog: (shader, size, lengthOut, out) => writeLog(gl().getShaderInfoLog(objects[shader]), size, lengthOut, out),
    deleteShader: (shader) => kept.has(objects[shader]) || gl().deleteShader(objects[shader]),
    createProgram: () => name(gl().createProgram()),
    attachShader: (program, shader) => {
      linkingOf(objects[program]).shaders.push(shaderId(objects[shader]));
      gl().attachShader(objects[program], objects[shader]);
    },
    bindAttribLocation: (program, index, attribute) => {
      const text = cString(attribute);
      linkingOf(objects[program]).bindings.push(`${index}=${text}`);
      gl().bindAttribLocation(objects[program], index, text);
    },
    linkProgram: (program) => {
      const fresh = objects[program];
      const parts = linking.get(fresh) ?? { shaders: [], bindings: [] };
      linking.delete(fresh);
      const key = `${parts.shaders.join(",")};${parts.bindings.join(",")}`;
      if (linked.has(key)) {
        gl().deleteProgram(fresh);
        objects[program] = linked.get(key);
        return;
      }
      gl().linkProgram(fresh);
      if (gl().getProgramParameter(fresh, gl().LINK_STATUS)) {
        linked.set(key, fresh);
        kept.add(fresh);
      }
    },
    getProgramiv: parameterOf("getProgramParameter", "getProgramInfoLog"),
    getProgramInfoLog: (program, size, lengthOut, out) => writeLog(gl().getProgramInfoLog(objects[program]), size, lengthOut, out),
    useProgram: (program) => gl().useProgram(objects[program]),
    getUniformLocation: (program, uniform) => {
      const location = gl().getUniformLocation(objects[program], cString(uniform));
      if (location === null) return -1;
      locations.push(location);
      return locations.length - 1;
    },
    uniform1i: (location, value) => gl().uniform1i(locations[location] ?? null, value),
    uniform1f: (location, value) => gl().uniform1f(locations[location] ?? null, value),
    uniformMatrix4fv: (location, count, transpose, value) =>
      gl().uniformMatrix4fv(locations[location] ?? null, Boolean(transpose), new Float32Array(memory().buffer, value, 16 * count)),

    genBuffers: namesOf("createBuffer"),
    bindBuffer: (target, buffer) => gl().bindBuffer(target, objects[buffer]),
    bufferData: (target, size, data, usage) =>
      data ? gl().bufferData(target, bytes().subarray(data, data + size), usage) : gl().bufferData(target, size, usage),
    bufferSubData: (target, offset, size, data) => skipping() || gl().bufferSubData(target, offset, bytes().subarray(data, data + size)),
    enableVertexAttribArray: (index) => gl().enableVertexAttribArray(index),
    vertexAttribPointer: (index, size, type, normalized, stride, offset) =>
      gl().vertexAttribPointer(index, size, type, Boolean(normalized), stride, offset),
    drawArrays: (mode, first, count) => skipping() || gl().drawArrays(mode, first, count),

    genTextures: namesOf("createTexture"),
    deleteTextures: (n, names) => {
      for (let i = 0; i < n; i++) {
        const texture = view().getUint32(names + 4 * i, true);
        gl().deleteTexture(objects[texture] ?? null);
        objects[texture] = null;
      }
    },
    bindTexture: (target, texture) => gl().bindTexture(target, objects[texture]),
    texParameteri: (target, pname, param) => gl().texParameteri(target, pname, param),
    texImage2D: (target, level, internalFormat, width, height, border, format, type, pixels) => {
      const channels = format === GL_RGB ? 3 : 4;
      const rowBytes = width * channels;  // the layer sends its images tightly packed
      const data = pixels ? bytes().subarray(pixels, pixels + rowBytes * height) : null;
      gl().texImage2D(target, level, internalFormat, width, height, border, format, type, data);
    },

    // A restored context starts empty: the layer makes its objects again under new names.
    forget() {
      objects.length = 1;
      locations.length = 1;
      for (const map of [pending, compiled, linking, linked, idOf]) map.clear();
      kept.clear();
    },
    // Before the layer makes its objects again on a context that still holds them (an instance put
    // back to a snapshot): the old ones are deleted, then forgotten.
    release() {
      const context = gl();
      for (const object of objects) {
        if (!object || kept.has(object) || context.isContextLost()) continue;
        if (object instanceof WebGLTexture) context.deleteTexture(object);
        else if (object instanceof WebGLBuffer) context.deleteBuffer(object);
        else if (object instanceof WebGLProgram) context.deleteProgram(object);
        else if (object instanceof WebGLShader) context.deleteShader(object);
      }
      objects.length = 1;
      locations.length = 1;
    },
  };
}
