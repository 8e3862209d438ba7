# bash completion for orvane
_orvane() {
    local cur prev words cword
    _init_completion || return

    local commands="show info get set rm add rename tree edit mv convert create keygen rekey validate"
    local command="" word
    local skip=""
    for word in "${words[@]:1:cword-1}"; do
        if [ -n "$skip" ]; then
            skip=""
            continue
        fi
        case "$word" in
            -N | --namespace | --key-file) skip=1 ;;
            -*) ;;
            *) command=$word; break ;;
        esac
    done

    case "$prev" in
        --text-file | --key-file | --to-key-file | --dtd | --schema | --relaxng)
            _filedir
            return
            ;;
        --text | --attr | --attr-file | --value | --key-name | -N | --namespace)
            return
            ;;
    esac

    # What set, rm, add and rename write to standard output for FILE -.
    local output="--plain --compress --no-compress --encrypt --no-encrypt"
    local options
    case "$command" in
        "") options="--help --help-all --version --verbose --namespace --key-file" ;;
        show | edit) options="--help --key-name" ;;
        info) options="--help --key-name" ;;
        get) options="--help --namespace --attr --value --all --key-name" ;;
        set) options="--help --namespace --text --text-file --attr --attr-file --all --first --key-name $output" ;;
        rm) options="--help --namespace --attr --all --first --key-name $output" ;;
        add) options="--help --namespace --attr --text --all --first --key-name $output" ;;
        rename) options="--help --namespace --attr --all --first --key-name $output" ;;
        tree) options="--help --namespace --all --key-name" ;;
        mv) options="--help --force --key-name" ;;
        convert) options="--help --plain --compress --no-compress --encrypt --no-encrypt --force --key-name" ;;
        create) options="--help --compress --encrypt --force" ;;
        keygen) options="--help --force" ;;
        rekey) options="--help --to-key-file --to-name --key-name" ;;
        validate) options="--help --dtd --schema --relaxng --key-name" ;;
    esac
    # The tool's own options also follow the command.
    [ -n "$command" ] && options+=" --verbose --key-file"

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
    elif [ -z "$command" ]; then
        COMPREPLY=($(compgen -W "$commands" -- "$cur"))
    else
        _filedir
    fi
}
complete -F _orvane orvane
