// The protocol's reply matching: each request is settled once, by its own reply, and every one
// still waiting when the worker goes.
import { test } from "node:test";
import assert from "node:assert/strict";
import { REQUESTS, Replies, reply, request } from "./protocol.mjs";

test("a request's message carries its name and number; a name not in the table is refused", () => {
  assert.deepEqual(request("moveTo", 7, { frame: 20 }), { type: "moveTo", id: 7, frame: 20 });
  assert.equal(request("step", 1, { type: "run" }).type, "step");  // a field cannot rename it
  for (const old of ["goTo", "goto", "seek", "setSpeed", "askInspector", "frame"]) {
    assert.throws(() => request(old, 1), /no request/, old);
  }
  assert.equal(new Set(REQUESTS).size, REQUESTS.length);
});

test("replies settle their own requests, once, in any order", async () => {
  const replies = new Replies();
  const first = replies.open(), second = replies.open();
  assert.notEqual(first.id, second.id);
  assert.equal(replies.settle(reply(second.id, "two")), true);
  assert.equal(replies.settle(reply(second.id, "again")), false);
  assert.equal(replies.settle(reply(99, "stray")), false);
  assert.equal(replies.settle(reply(first.id, { frame: 3 })), true);
  assert.deepEqual(await Promise.all([first.answered, second.answered]), [{ frame: 3 }, "two"]);
  assert.equal(replies.size, 0);
});

test("the worker gone, every request still waiting settles with null, and a late reply with nothing", async () => {
  const replies = new Replies();
  const waiting = [replies.open(), replies.open()];
  replies.settleAll(null);
  assert.deepEqual(await Promise.all(waiting.map((one) => one.answered)), [null, null]);
  assert.equal(replies.settle(reply(waiting[0].id, "late")), false);
});
