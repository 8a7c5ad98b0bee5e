#!/usr/bin/python3
# Writes the console's menu bar (resources/VXOConsoleMBar.nib.json) and the
# matching command maps (resources/MenuCommands.rsrc.txt) from one table, so
# that each 'MCmD' lists its menu's items in order. Run from the top folder.
import json
# (name, id, title, [(text, command, extra)])  command None = separator
S = None
menus = [
 ("Application", 128, "VXOConsole", [
   ("About VXOConsole", "abou", {}), S,
   ("Preferences…", "pref", {"key": ","}),
   ("Control Surface Preferences…", "shwP", {}),
   ("Edit Command Keys…", "edCK", {}), S,
   ("Allow Background Operation", "alwB", {}), S,
   ("Quit VXOConsole", "quit", {"key": "Q"})]),
 ("File", 129, "File", [
   ("New", "new ", {"key": "N"}),
   ("Open…", "open", {"key": "O"}),
   ("Open Template…", "opnT", {}),
   ("Open Recent", None, {"submenu": "Recent"}), S,
   ("Close", "clos", {"key": "W"}),
   ("Save", "save", {"key": "S"}),
   ("Save As…", "savA", {"key": "S", "modifiers": ["shift"]}), S,
   ("Presets…", "pset", {}),
   ("Print…", "prnt", {"key": "P"})]),
 ("Edit", 130, "Edit", [
   ("Undo", "undo", {"key": "Z"}),
   ("Redo", "redo", {"key": "Z", "modifiers": ["shift"]}), S,
   ("Cut", "cut ", {"key": "X"}),
   ("Copy", "copy", {"key": "C"}),
   ("Paste", "past", {"key": "V"}),
   ("Clear", "cler", {}),
   ("Select All", "Sall", {"key": "A"}), S,
   ("Show Clipboard", "clip", {})]),
 ("Options", 131, "Options", [
   ("Post-Fader Meters", "MPFD", {}),
   ("Show Offline Boxes", "SORP", {}), S,
   ("Record Panel Preferences…", "RECP", {}),
   # Start-up deletes the last two; last, so that the map still fits the rest.
   ("Record Panel Setup…", "CFGR", {}),
   ("Drop Folder…", "DrpM", {})]),
 ("Box", 132, "Box", [
   ("Update Firmware…", "uptF", {}), S,
   ("Restart Box", "hRst", {}),
   ("Restart All Boxes", "hRsA", {}), S,
   ("Erase Stored States…", "eraS", {}),
   ("Erase Persistent States", "eraP", {}), S,
   ("Reset Converters", "aRst", {}),
   ("Reset Converters of All Boxes", "aRsA", {}), S,
   ("Save Start-up State", None, {"submenu": "StartupStates"}),
   ("Save Stand-alone Setup", "ssBs", {}), S,
   ("DSP Card", None, {"submenu": "DSPCard"})]),
 ("Mixer", 134, "Mixer", [
   ("Add Bus…", "ADDb", {}),
   ("Add Channel Strips…", "ADmS", {}),
   ("Configure Mixer…", "CfgM", {}), S,
   ("Delete Selected Strips", "DELs", {}),
   ("Set Strip Color…", "SetC", {}), S,
   ("Very Narrow Strips", "vNAR", {}),
   ("Narrow Strips", "sNAR", {}),
   ("Medium Strips", "sMED", {}),
   ("Wide Strips", "sWID", {}), S,
   ("Clear Mixer Configuration", "CMCF", {}),
   ("Save Mixer Configuration…", "SMCF", {}),
   ("Load Mixer Configuration…", "LMCF", {})]),
 ("Developer", 400, "Developer", [
   ("Dump Channel Strip Parameters", "dsPd", {}),
   ("Front Panel Meters", None, {"submenu": "MeterSnapshots"})]),
 ("Help", 133, "Help", [
   ("VXOConsole Help", "OPNH", {"key": "?"}),
   ("VXOConsole Manual", "OPNM", {}),
   ("Quick Help", "ahlp", {})]),
]
sub = {
 "StartupStates": (320, "Save Start-up State", [("Slot %d" % i, "sSN%d" % i, {}) for i in range(10)]),
 # The Open Recent list fills it; start-up finds it by its one 'SELr' item.
 "Recent": (322, "Open Recent", [("Recent Document", "SELr", {})]),
 "DSPCard": (321, "DSP Card", [("Add DSP Card Plug-ins", "ADDs", {})]),
 "MeterSnapshots": (313, "Front Panel Meters", [("Live Meters", "enaM", {}), S] +
                    [("Picture %d" % (i + 1), None, {}) for i in range(15)] + [("Random Picture", None, {})]),
}
def items(lst):
  out = []
  for it in lst:
    if it is None:
      out.append({"separator": True}); continue
    text, cmd, extra = it
    d = {"text": text}
    if cmd: d["command"] = cmd
    d.update(extra)
    out.append(d)
  return out
nib = {"menus": {}}
nib["menus"]["MainMenu"] = {"title": "MainMenu", "items": [{"text": m[2], "submenu": m[0]} for m in menus]}
for name, mid, title, lst in menus:
  m = {"id": mid, "title": title, "items": items(lst)}
  if mid == 400: m["hidden"] = True
  nib["menus"][name] = m
for name, (mid, title, lst) in sub.items():
  nib["menus"][name] = {"id": mid, "title": title, "items": items(lst)}
open("resources/VXOConsoleMBar.nib.json", "w").write(json.dumps(nib, indent=1, ensure_ascii=False) + "\n")
# one command map per bar menu, the items' commands in order
out = ["# Command maps of the menu bar \"MainMenu\" (VXOConsoleMBar.nib.json), one",
       "# per title menu: the default command, the count, then each item's command",
       "# ('-   ' for a separator, '    ' for an item that only opens a submenu).", ""]
for name, mid, title, lst in menus:
  cmds = []
  for it in lst:
    if it is None: cmds.append("-   ")
    else: cmds.append(it[1] if it[1] else "    ")
  out.append("resource 'MCmD' %d \"%s\"" % (mid, title))
  out.append("u32 '    '")
  out.append("i16 %d" % len(cmds))
  for i in range(0, len(cmds), 6):
    out.append("u32 " + " ".join("'%s'" % c for c in cmds[i:i+6]))
  out.append("end")
  out.append("")
open("resources/MenuCommands.rsrc.txt", "w").write("\n".join(out))
