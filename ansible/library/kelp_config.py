#!/usr/bin/python
# Converts, or restores, kelp configurations with kelprc-converter, one or many
# directories in one call, and reports what changed from the converter's JSON.

DOCUMENTATION = r"""
module: kelp_config
short_description: Convert kelp configurations to the new format, or restore them
description:
  - Runs kelprc-converter on each directory named, as a run of its own (its own
    lock, mending, conversion and record), and reports each directory's result
    from the converter's JSON result.
  - Run as root for directories of other users, the converter acts as each
    directory's owner.
  - In check mode the converter only checks (C(--check)); with diff mode it
    previews (C(--dry-run)) and returns the unified diffs of the files it would
    write.
options:
  config_dir:
    description: The configuration directory, or a list of them (for example
      /home/NAME/.kelp). A missing one under an existing parent is absent, with
      nothing to do.
    type: list
    elements: path
    required: true
  mode:
    description: The conversion's mode (0, 1 or 2; see kelprc-converter(1)).
    type: int
    choices: [0, 1, 2]
    default: 1
  state:
    description: C(converted) converts; C(restored) puts back the configuration
      as it was before the last conversion.
    type: str
    choices: [converted, restored]
    default: converted
  executable:
    description: The converter to run, a path or a name on the PATH.
    type: path
    default: kelprc-converter
  lock_timeout:
    description: Seconds to wait for another run's lock of a directory.
    type: int
    default: 30
"""

EXAMPLES = r"""
- name: Convert every user's kelp configuration
  kelp_config:
    config_dir: "{{ users | map('regex_replace', '^(.*)$', '/home/\\1/.kelp') | list }}"
    mode: 1
"""

RETURN = r"""
directories:
  description: Each directory's result as the converter gives it (path, result,
    changed, actions, report, diffs, restore_command, failure).
  returned: always
  type: list
  elements: dict
status:
  description: The converter's exit status.
  returned: always
  type: int
"""

import json

from ansible.module_utils.basic import AnsibleModule


def name_text(name):
    """A name of the converter's JSON as text (bytes that are no UTF-8 shown escaped)."""
    if name is None:
        return None
    if "text" in name:
        return name["text"]
    return "(bytes) " + name["bytes"]


def main():
    module = AnsibleModule(
        argument_spec=dict(
            config_dir=dict(type="list", elements="path", required=True),
            mode=dict(type="int", choices=[0, 1, 2], default=1),
            state=dict(type="str", choices=["converted", "restored"], default="converted"),
            executable=dict(type="path", default="kelprc-converter"),
            lock_timeout=dict(type="int", default=30),
        ),
        supports_check_mode=True,
    )
    params = module.params
    executable = params["executable"]
    if "/" not in executable:
        executable = module.get_bin_path(executable, required=True)
    named = []
    for directory in params["config_dir"]:
        named += ["--config-dir", directory]
    last = ["--restore"] if params["state"] == "restored" else [str(params["mode"])]

    def run(options):
        argv = [executable, "--json", "--lock-timeout", str(params["lock_timeout"])]
        argv += options + named + last
        rc, out, err = module.run_command(argv)
        try:
            result = json.loads(out)
        except ValueError:
            module.fail_json(msg="kelprc-converter gave no JSON result: " + (err or out),
                             rc=rc, cmd=argv, stderr=err)
        if rc not in (0, 2):
            failure = result.get("failure") or {}
            messages = [failure.get("message")] if failure else []
            for directory in result.get("directories", []):
                if directory.get("failure"):
                    messages.append(directory["failure"]["message"])
            busy = rc == 3
            module.fail_json(
                msg=("busy: another run holds a directory's lock; try again later: "
                     if busy else "kelprc-converter failed: ") + "; ".join(m for m in messages if m),
                rc=rc, cmd=argv, stderr=err, directories=result.get("directories", []),
                status=rc, changed=bool(result.get("changed")))
        return result

    diffs = None
    if module._diff:
        preview = run(["--dry-run"])
        diffs = []
        for directory in preview["directories"]:
            for diff in directory.get("diffs") or []:
                path = name_text(diff["path"])
                diffs.append(dict(before_header=path, after_header=path,
                                  prepared=name_text(diff["unified"])))
        if module.check_mode:
            module.exit_json(changed=preview["changed"], directories=preview["directories"],
                             status=preview["status"], diff=diffs)
    result = run(["--check"] if module.check_mode else [])
    outcome = dict(changed=result["changed"], directories=result["directories"],
                   status=result["status"])
    if diffs is not None:
        outcome["diff"] = diffs
    module.exit_json(**outcome)


if __name__ == "__main__":
    main()
