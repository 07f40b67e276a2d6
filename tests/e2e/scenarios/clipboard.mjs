// The clipboard through the real desktop clipboard, with its automatic clearing.

import assert from "node:assert/strict";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export default [
  {
    name: "a copied text is on the clipboard and gone after its delay",
    async run(t) {
      const app = await t.launch();
      const text = "TXYZ e2e clipboard " + Date.now();
      assert.equal(await app.call("clipboard_copy", { text, clearAfterS: 2 }), null);
      assert.equal(await app.call("clipboard_read"), text);
      await sleep(3500);
      assert.equal(await app.call("clipboard_read"), null);
    },
  },
];
