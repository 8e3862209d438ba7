# bash completion for orvane
_orvane() {
    local cur prev words cword
    _init_completion || return

    local commands="show info get set rm tree edit mv convert create"
    local command="" word
    for word in "${words[@]:1:cword-1}"; do
        case "$word" in
            -*) ;;
            *) command=$word; break ;;
        esac
    done

    case "$prev" in
        --text-file)
            _filedir
            return
            ;;
        --text | --attr | --attr-file | --key-name)
            return
            ;;
    esac

    local options
    case "$command" in
        "") options="--help --help-all --version --verbose" ;;
        show | edit) options="--help --key-name" ;;
        info) options="--help --key-name" ;;
        get) options="--help --attr --all --key-name" ;;
        set) options="--help --text --text-file --attr --attr-file --all --first --key-name" ;;
        rm) options="--help --attr --all --first --key-name" ;;
        tree) options="--help --all --key-name" ;;
        mv) options="--help --force --key-name" ;;
        convert) options="--help --plain --compress --no-compress --encrypt --no-encrypt --key-name" ;;
        create) options="--help --compress --encrypt --force" ;;
    esac

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
    elif [ -z "$command" ]; then
        COMPREPLY=($(compgen -W "$commands" -- "$cur"))
    else
        _filedir
    fi
}
complete -F _orvane orvane
